/*
 * Runs ordpick as the web server runs it: each test fills a fresh shop directory with order files
 * and other files, requests the page through Get, and checks the output. PageTop and PageEnd
 * rebuild the fixed parts of the page around the radio buttons. RadioLines pulls out just the
 * radio lines, sorted, so a check does not depend on the order the directory lists its files in.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "testing/cgi_run.h"

namespace bazaro::testing {
namespace {

// A non-empty REMOTE_USER lets a request through; the refusal test sends both an absent and an
// empty one.
const std::map<std::string, std::string> kStaff = {{"REMOTE_USER", "clerk"}};

// The title and green colour match the program's settings, and the lines match the opening lines
// ListOrders sends.
std::string PageTop() {
  return Header("ORDPICK", "#C0FFC0") + Lines({"<center><h4>Select Order:</h4></center>", " ",
                                                "<form action=\"ordsheet.exe\" method=\"post\">", "<b>"});
}

std::string PageEnd() {
  return Lines({"<input type=\"submit\" value=\"Click to Display\">", "</b></form>"}) + Footer();
}

// The radio lines of a page, sorted (the directory's order is its own).
std::vector<std::string> RadioLines(const std::string& page) {
  std::vector<std::string> radios;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    // rfind from position 0 is a prefix test. getline splits on LF only, so each kept line still
    // ends in "\r".
    if (line.rfind("<input type=\"radio\"", 0) == 0) radios.push_back(line);
  }
  std::sort(radios.begin(), radios.end());
  return radios;
}

TEST(Ordpick, RefusesACallerWhoHasNotSignedIn) {
  ShopDir shop;
  shop.Write("681020-1.ord", "x");
  // Both cases get the same 403 page, with no form and no order listed.
  for (auto env : {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"REMOTE_USER", ""}}}) {
    CgiResult page = Get(shop, "ordpick", "", env);
    EXPECT_EQ(page.out,
              "Status: 403 Forbidden\r\nContent-type: text/html\r\n\r\n<HTML><HEAD><TITLE>ORDPICK</TITLE></HEAD>\r\n"
              "<BODY bgcolor=\"#C0FFC0\">\r\n<center><b>Staff sign-in required</b></center>\r\n" + Footer());
  }
}

TEST(Ordpick, NoOrdersGiveAFormWithOnlyTheButton) {
  ShopDir shop;
  // A cart file is not an order, so the form holds nothing but its button.
  shop.Write("681020.txt", "\"1\",\"1\"\r\n");
  EXPECT_EQ(Get(shop, "ordpick", "", kStaff).out, PageTop() + PageEnd());
}

TEST(Ordpick, ListsEveryOrderFileWhateverTheCaseOfItsExtension) {
  ShopDir shop;
  shop.Write("681020-1.ord", "x");
  shop.Write("16801-1.ORD", "x");
  shop.Write("0001-2.Ord", "x");
  // Not orders: other extensions, a half-written order's temporary, a
  // hidden file, a directory.
  shop.Write("681020.txt", "x");
  // Only regular, visible files whose extension is exactly "ord", in any case, count as orders.
  shop.Write("681020.bad", "x");
  shop.Write("681020-order.AbC123.tmp", "x");
  shop.Write("x.ordx", "x");
  shop.Write(".hidden.ord", "x");
  mkdir(shop.PathOf("folder.ord").c_str(), 0755);

  std::string page = Get(shop, "ordpick", "", kStaff).out;
  EXPECT_EQ(RadioLines(page), (std::vector<std::string>{
                                  "<input type=\"radio\" name=\"field1\" value=\"0001-2.Ord\">0001-2.Ord\r",
                                  "<input type=\"radio\" name=\"field1\" value=\"16801-1.ORD\">16801-1.ORD\r",
                                  "<input type=\"radio\" name=\"field1\" value=\"681020-1.ord\">681020-1.ord\r",
                              }));
  // Each radio button is followed by its line break, nothing else in between.
  std::string body = page.substr(PageTop().size(), page.size() - PageTop().size() - PageEnd().size());
  std::istringstream lines(body);
  int count = 0;
  // Lines are read in pairs; the loop stops once a pair is incomplete, so a count of 3 shows no
  // stray line sits between the radios.
  for (std::string radio, br; std::getline(lines, radio) && std::getline(lines, br); ++count) {
    EXPECT_EQ(radio.rfind("<input type=\"radio\" name=\"field1\" value=\"", 0), 0u) << radio;
    EXPECT_EQ(br, "<br>\r");
  }
  EXPECT_EQ(count, 3);
  EXPECT_EQ(page.substr(0, PageTop().size()), PageTop());
  EXPECT_EQ(page.substr(page.size() - PageEnd().size()), PageEnd());
}

TEST(Ordpick, NamesAreEscapedAndThereIsNoLimitOfAHundred) {
  ShopDir shop;
  shop.Write("a&b<i>.ord", "x");
  // 150 numbered orders plus the escaped one give 151 radios; "a&amp;..." sorts after every digit,
  // so it comes last.
  for (int k = 1; k <= 150; ++k) shop.Write("681020-" + std::to_string(k) + ".ord", "x");
  std::vector<std::string> radios = RadioLines(Get(shop, "ordpick", "", kStaff).out);
  ASSERT_EQ(radios.size(), 151u);
  EXPECT_EQ(radios.back(), "<input type=\"radio\" name=\"field1\" value=\"a&amp;b&lt;i&gt;.ord\">a&amp;b&lt;i&gt;.ord\r");
}

// Newest order first, by the file's modification time; orders of one time
// by name.
TEST(Ordpick, ListsTheNewestOrderFirst) {
  ShopDir shop;
  struct Order {
    const char* name;
    time_t modified;
  } orders[] = {
      {"7034-1.ord", 1700000300}, {"7001-1.ord", 1700000100}, {"7099-1.ord", 1700000200},
      {"7001-2.ord", 1700000300}, {"16801-1.ORD", 1700000400}, {"7001-10.ord", 1700000100},
  };
  for (const Order& order : orders) {
    shop.Write(order.name, "x");
    // Sets both access and modification time, so the expected order does not depend on when the
    // files were written.
    struct timespec times[2] = {{order.modified, 0}, {order.modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, shop.PathOf(order.name).c_str(), times, 0), 0);
  }
  std::string expected = PageTop();
  // 400 comes first, then the two at 300 by name, then 200, then the two at 100; "7001-1.ord"
  // precedes "7001-10.ord" because "." sorts before "0".
  for (const char* name : {"16801-1.ORD", "7001-2.ord", "7034-1.ord", "7099-1.ord", "7001-1.ord", "7001-10.ord"}) {
    expected += Lines({"<input type=\"radio\" name=\"field1\" value=\"" + std::string(name) + "\">" + name, "<br>"});
  }
  EXPECT_EQ(Get(shop, "ordpick", "", kStaff).out, expected + PageEnd());
}

}  // namespace
}  // namespace bazaro::testing
