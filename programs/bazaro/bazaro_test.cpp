// bazaro run as the web server runs it: paging through generated catalogs,
// the search text's cases, catalogs the scan must read item by item, and
// its errors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/search_page_expect.h"
#include "testing/cgi_run.h"

namespace bazaro::testing {
namespace {

std::string Error(const std::string& message, const std::string& admin = kAdmin) {
  return ErrorPage("/bazaro.exe", message, admin);
}

class BazaroTest : public ::testing::Test {
 protected:
  void SetUp() override { shop.Write("bazaro.ini", SearchConfig()); }
  // A paging catalog of 1000 lines with `count` matches.
  SearchCatalog UsePagingCatalog(int count) {
    std::vector<int> lines = PagingMatches(count);
    SearchCatalog catalog(1000, std::set<int>(lines.begin(), lines.end()));
    shop.Write("catalog.txt", catalog.Bytes());
    return catalog;
  }
  ShopDir shop;
};

const char kText[] = "WIDGET &amp; &lt;CO&gt;";  // the search text below, as pages write it

TEST_F(BazaroTest, PagesOfAtMost99Rows) {
  struct Case {
    int matches;
    std::string body;
    size_t first, last;  // the matches shown
    std::string end;
  };
  const std::vector<int> lines = PagingMatches(250);
  const Case cases[] = {
      {99, "field1=widget", 1, 99, Found(kBazaro, 99)},
      // The 100th match, on line 480, breaks the page and opens the next.
      {100, "field1=widget", 1, 99, NextPage(kBazaro, "WIDGET", " 479", " 100")},
      {100, "field1=WIDGET&field2=+479&field3=+100", 100, 100, Found(kBazaro, 100)},
      {250, "field1=widget", 1, 99, NextPage(kBazaro, "WIDGET", " 479", " 100")},
      {250, "field1=WIDGET&field2=+479&field3=+100", 100, 198, NextPage(kBazaro, "WIDGET", " 776", " 200")},
      {250, "field1=WIDGET&field2=+776&field3=+200", 199, 250, Found(kBazaro, 250)},
      // Blanks and markup inside the search text: quoted and escaped in the
      // hidden field; the catalog's own text goes out as it stands.
      {100, "field1=widget+%26+%3Cco%3E", 1, 99, NextPage(kBazaro, kText, " 479", " 100")},
      {100, "field1=WIDGET+%26+%3CCO%3E&field2=+479&field3=+100", 100, 100, Found(kBazaro, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.matches) + " matches, " + c.body);
    SearchCatalog catalog = UsePagingCatalog(c.matches);
    std::string page = PageStart(kBazaro) + TableHead() + Rows(catalog, lines, c.first, c.last) + c.end + PageEnd();
    EXPECT_EQ(Post(shop, "bazaro", c.body).out, page);
  }
}

TEST_F(BazaroTest, SearchTexts) {
  SearchCatalog catalog = UsePagingCatalog(99);
  std::string all = PageStart(kBazaro) + TableHead() + Rows(catalog, PagingMatches(99), 1, 99) + Found(kBazaro, 99) +
                    PageEnd();
  // The blank in front is searched with the text.
  EXPECT_EQ(Post(shop, "bazaro", "field1=+widget").out, all);
  EXPECT_EQ(Post(shop, "bazaro", "field1=+blue").out,
            PageStart(kBazaro) + TableHead() + NoMatch(kBazaro, " BLUE") + PageEnd());
  // Windows-1252's accented letters are raised too (é to É); markup in the
  // text is escaped.
  EXPECT_EQ(Post(shop, "bazaro", "field1=%3Cb%3E%22%E9").out,
            PageStart(kBazaro) + TableHead() + NoMatch(kBazaro, "&lt;B&gt;&quot;\xC9") + PageEnd());

  // Fewer than two characters: heading and link only, the catalog unopened.
  shop.Remove("catalog.txt");
  for (const char* body : {"field1=w", "field1=", "field2=5"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(Post(shop, "bazaro", body).out, PageStart(kBazaro) + PageEnd());
  }
}

// Catalogs that break the one-record-per-line rule: the scan reads items,
// not lines, exactly as the item reader does.
TEST_F(BazaroTest, RecordsFollowTheItemsNotTheLines) {
  auto row = [](const char* item, std::vector<std::string> fields) { return Row(item, fields); };
  struct Case {
    std::string catalog;
    std::string rows_and_end;
  };
  const Case cases[] = {
      // One item too many shifts every record after it.
      {"A,WIDGET,1,EXTRA\r\nWIDGET B,2,C\r\nWIDGET C,3\r\n",
       row("1", {"A", "WIDGET", "1"}) + row("2", {"EXTRA", "WIDGET B", "2"}) + row("3", {"C", "WIDGET C", "3"}) +
           Found(kBazaro, 3)},
      // Quoted items may hold commas and line ends; text after a quote is passed over.
      {"\"A,1\",\"WIDGET\r\nTWO\",1\r\n\"B\"x,WIDGET,\"2\" \r\n",
       row("1", {"A,1", "WIDGET\r\nTWO", "1"}) + row("2", {"B", "WIDGET", "2"}) + Found(kBazaro, 2)},
      // A quote inside an unquoted item is an ordinary character.
      {"A,12\" WIDGET,1\r\n\"B\",\"WIDGET\",2\r\n",
       row("1", {"A", "12\" WIDGET", "1"}) + row("2", {"B", "WIDGET", "2"}) + Found(kBazaro, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catalog);
    shop.Write("catalog.txt", c.catalog);
    EXPECT_EQ(Post(shop, "bazaro", "field1=widget").out, PageStart(kBazaro) + TableHead() + c.rows_and_end + PageEnd());
  }
}

TEST_F(BazaroTest, Errors) {
  std::string plain;
  for (int i = 0; i < 300; ++i) plain += "S,GASKET,1\r\n";
  struct Case {
    std::string catalog;
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      // A blank last line reads as one more record that runs past the end.
      {plain + "\r\n", "field1=widget", "Read past the end of the file. Error Number =  62"},
      {plain + "S,WIDGET", "field1=widget", "Read past the end of the file. Error Number =  62"},
      {plain, "field1=widget&field2=301", "Read past the end of the file. Error Number =  62"},
      {plain, "field1=widget&field2=40000", "Number too large for its type. Error Number =  6"},
      {plain, "field1=widget&field3=3000000000", "Number too large for its type. Error Number =  6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    shop.Write("catalog.txt", c.catalog);
    EXPECT_EQ(Post(shop, "bazaro", c.body).out, Error(c.message));
  }
  shop.Remove("catalog.txt");
  EXPECT_EQ(Post(shop, "bazaro", "field1=widget").out, Error("File not found (catalog.txt). Error Number =  53"));
  // Before bazaro.ini is read the page offers the built-in address.
  shop.Remove("bazaro.ini");
  EXPECT_EQ(Post(shop, "bazaro", "field1=widget").out,
            Error("File not found (bazaro.ini). Error Number =  53", SHOP_WEBMASTER_EMAIL));
}

// A search form is far below 16 KiB: a longer body is refused from its
// announced length, before it is read or the catalog searched, with the
// request-too-large page and the shop's built-in contact.
TEST_F(BazaroTest, RefusesABodyOverSixteenKibibytes) {
  UsePagingCatalog(3);
  std::string body = "field1=widget&field9=";
  std::string page = Post(shop, "bazaro", body).out;
  body.resize(16384, 'x');
  EXPECT_EQ(Post(shop, "bazaro", body).out, page);
  for (const CgiResult& result : {Post(shop, "bazaro", body + "x"),
                                  Post(shop, "bazaro", "field1=widget", {{"CONTENT_LENGTH", "1048576"}})}) {
    EXPECT_EQ(result.out, Error("Request body too large. Error Number =  413", "webmaster@localhost"));
    EXPECT_EQ(result.err, "bazaro.exe: Request body too large. Error Number = 413\n");
  }
}

// Item numbers are 16-bit: 32,767 records scan, the 32,768th fails, and the
// error page replaces the rows already written, on a pipe as on a file.
TEST_F(BazaroTest, TheLargestCatalog) {
  std::string records = "S-1,BLUE WIDGET,1\r\n";
  for (int line = 2; line <= 32767; ++line) records += "S,GASKET,1\r\n";
  records += "S-32767,BLUE WIDGET,1\r\n";
  records.erase(records.rfind("S,GASKET,1\r\n"), 12);
  shop.Write("catalog.txt", records);
  EXPECT_EQ(Post(shop, "bazaro", "field1=widget").out,
            PageStart(kBazaro) + TableHead() + Row("1", {"S-1", "BLUE WIDGET", "1"}) +
                Row("32767", {"S-32767", "BLUE WIDGET", "1"}) + Found(kBazaro, 2) + PageEnd());

  shop.Write("catalog.txt", records + "S,GASKET,1\r\n");
  EXPECT_EQ(Post(shop, "bazaro", "field1=widget").out, Error("Number too large for its type. Error Number =  6"));
  CgiRequest piped{"bazaro", {{"REQUEST_METHOD", "POST"}}, "field1=widget", {}, true};
  EXPECT_EQ(RunCgi(shop, piped).out, Error("Number too large for its type. Error Number =  6"));
}

}  // namespace
}  // namespace bazaro::testing
