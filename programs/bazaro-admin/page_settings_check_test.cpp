// bazaro-admin check on the owner's page settings: bazaro.conf's lines,
// page-head.htm's size, and the catalog's letters in the charset named.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/cgi_run.h"
#include "testing/command_run.h"

namespace bazaro::testing {
namespace {

// Runs bazaro-admin from the root folder with -C naming the shop folder, so the result depends
// only on the files each case writes there.
CommandResult Check(const ShopDir& shop) { return RunCommand("/", "bazaro-admin", {"-C", shop.path(), "check"}); }

TEST(AdminCheckPageSettings, NamesWhatThePagesPassOverOrRefuse) {
  struct Case {
    std::string conf;       // "" for no bazaro.conf
    std::string page_head;  // "" for no page-head.htm
    std::string catalog_fields;
    // The exact lines expected before the summary. Each ends in a line feed, and their count
    // decides both the summary's wording and the exit code.
    std::string problems;
  } cases[] = {
      {"", "", "\"CAF\xC9\",\"CR\xC8ME \xDF\"", ""},
      // Windows-1252 by default: é has an upper case, ß none.
      {"", "", "\"CAF\xE9\",\"CR\xC8ME\"", "catalog.dat:1: field 1 \"CAF\xE9\" has lower-case letters: searches never find them\n"},
      {"# comment\ncharset = utf-8\n", "<meta charset=\"utf-8\">\n", "\"CAF\xC3\x89\",\"\xC3\x9F \xE2\x80\x94\"", ""},
      {"charset = utf-8\n", "", "\"CAF\xC3\xA9\",\"CAF\xC9\"",
       "catalog.dat:1: field 1 \"CAF\xC3\xA9\" has lower-case letters: searches never find them\n"
       "catalog.dat:1: field 2 \"CAF\xC9\" is no well-formed UTF-8: it shows garbled and only its well-formed "
       "parts are found\n"},
      {"charset = latin1\ncolour = red\nwide\n", std::string(16 * 1024 + 1, ' '), "\"A\",\"B\"",
       "bazaro.conf:1: charset \"latin1\" is neither windows-1252 nor utf-8: every page fails\n"
       "bazaro.conf:2: unknown setting \"colour\"\n"
       "bazaro.conf:3: not a NAME = VALUE line\n"
       "page-head.htm: longer than 16 KiB: every page fails\n"},
  };
  // Each case gets a fresh ShopDir, so no file of one case is seen by the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf + c.catalog_fields);
    ShopDir shop;
    // The same bazaro.ini for every case, naming catalog.dat, so only bazaro.conf, page-head.htm
    // and the catalog's first two fields vary.
    shop.Write("bazaro.ini", Lines({"\"http://shop.example/bazaro.htm\"", "admin@shop.example", "0-000-000-0000",
                                    "catalog.dat", "3", "Stock#", "Description", "Price", "1", "VISA"}));
    // The case's two fields get a third, "1.00", as one line, which matches the "(1 record)" of
    // the expected summary.
    shop.Write("catalog.dat", Lines({c.catalog_fields + ",\"1.00\""}));
    // An empty conf writes no bazaro.conf at all, so the check runs on its defaults, Windows-1252
    // for the catalog's letters.
    if (!c.conf.empty()) shop.Write("bazaro.conf", c.conf);
    // The last case writes 16 KiB plus one byte, one byte over the limit its expected problem
    // names.
    if (!c.page_head.empty()) shop.Write("page-head.htm", c.page_head);
    CommandResult run = Check(shop);
    // One problem per line: the last case has four lines, so "4 problems" and exit code 1; an
    // empty string gives "no problems" and 0.
    size_t count = std::count(c.problems.begin(), c.problems.end(), '\n');
    std::string summary = count == 0 ? "no problems" : std::to_string(count) + (count == 1 ? " problem" : " problems");
    EXPECT_EQ(run.out, c.problems + "bazaro.ini, catalog.dat (1 record): " + summary + "\n");
    EXPECT_EQ(run.exit_code, count == 0 ? 0 : 1);
  }
}

}  // namespace
}  // namespace bazaro::testing
