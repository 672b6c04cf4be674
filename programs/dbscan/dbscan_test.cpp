// dbscan run as the web server runs it: what sets it apart from bazaro (no
// cart form, "Display Next 100" in a bold cell, floating item numbers, the
// not-found log, bazaro.ini read only through the field names).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "testing/search_page_expect.h"
#include "testing/cgi_run.h"

namespace bazaro::testing {
namespace {

class DbscanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing after the field names: enough for dbscan.
    shop.Write("bazaro.ini", SearchConfig(/*with_card_types=*/false));
  }
  SearchCatalog UsePagingCatalog(int count) {
    std::vector<int> lines = PagingMatches(count);
    SearchCatalog catalog(1000, std::set<int>(lines.begin(), lines.end()));
    shop.Write("catalog.txt", catalog.Bytes());
    return catalog;
  }
  std::string Page(const std::string& middle) { return PageStart(kDbscan) + middle + PageEnd(); }
  ShopDir shop;
};

// A search form is far below 16 KiB: a longer body is refused from its
// announced length, before it is read or the catalog searched, with the
// request-too-large page and the shop's built-in contact.
TEST_F(DbscanTest, RefusesABodyOverSixteenKibibytes) {
  UsePagingCatalog(3);
  std::string body = "field1=widget&field9=";
  std::string page = Post(shop, "dbscan", body).out;
  body.resize(16384, 'x');
  EXPECT_EQ(Post(shop, "dbscan", body).out, page);
  for (const CgiResult& result : {Post(shop, "dbscan", body + "x"),
                                  Post(shop, "dbscan", "field1=widget", {{"CONTENT_LENGTH", "1048576"}})}) {
    EXPECT_EQ(result.out, ErrorPage("/dbscan.exe", "Request body too large. Error Number =  413", "webmaster@localhost"));
    EXPECT_EQ(result.err, "dbscan.exe: Request body too large. Error Number = 413\n");
  }
}

TEST_F(DbscanTest, Paging) {
  const std::vector<int> lines = PagingMatches(250);
  SearchCatalog catalog = UsePagingCatalog(100);
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget").out,
            Page(TableHead() + Rows(catalog, lines, 1, 99) + NextPage(kDbscan, "WIDGET", " 479", " 100")));
  EXPECT_EQ(Post(shop, "dbscan", "field1=WIDGET&field2=+479&field3=+100").out,
            Page(TableHead() + Rows(catalog, lines, 100, 100) + Found(kDbscan, 100)));
  EXPECT_FALSE(shop.Exists("notfound.log"));

  catalog = UsePagingCatalog(250);
  EXPECT_EQ(Post(shop, "dbscan", "field1=WIDGET&field2=+776&field3=+200").out,
            Page(TableHead() + Rows(catalog, lines, 199, 250) + Found(kDbscan, 250)));
  // Item numbers count on from field2 as it stands, fraction and all.
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget&field2=929.5&field3=249").out,
            Page(TableHead() + Row("930.5", catalog.records[929]) + Found(kDbscan, 248)));
}

TEST_F(DbscanTest, SearchesThatFindNothingAreLogged) {
  UsePagingCatalog(99);
  EXPECT_EQ(Post(shop, "dbscan", "field1=widgets").out,
            Page(TableHead() + NoMatch(kDbscan, "WIDGETS")));
  EXPECT_EQ(shop.Read("notfound.log"), "\"WIDGETS\"\r\n");
  // Escaped on the page, logged as searched; a later page with no row counts too.
  EXPECT_EQ(Post(shop, "dbscan", "field1=a%26b+%3C").out,
            Page(TableHead() + NoMatch(kDbscan, "A&amp;B &lt;")));
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget&field2=990").out, Page(TableHead() + NoMatch(kDbscan, "WIDGET")));
  EXPECT_EQ(shop.Read("notfound.log"), "\"WIDGETS\"\r\n\"A&B <\"\r\n\"WIDGET\"\r\n");

  // A search that finds something, or a text too short to search, logs nothing.
  shop.Remove("notfound.log");
  EXPECT_EQ(Post(shop, "dbscan", "field1=GREY+GASKET+NO+10").out.find("No match"), std::string::npos);
  EXPECT_EQ(Post(shop, "dbscan", "field1=Q").out, Page(""));
  EXPECT_FALSE(shop.Exists("notfound.log"));
}

// Whatever the caller typed, a search adds one line of one item to the log:
// a double quote is stored as an apostrophe, CR and LF as blanks, and the
// logged text is cut at 1,000 characters (the search used all of it).
TEST_F(DbscanTest, TheLogTakesOneBoundedLinePerSearch) {
  shop.Write("catalog.txt", "S-1,\"" + std::string(1000, 'Q') + "\",1\r\n");
  EXPECT_EQ(Post(shop, "dbscan", "field1=x%22%0D%0A%22FORGED%22%2C%220").out,
            Page(TableHead() + NoMatch(kDbscan, "X&quot;\r\n&quot;FORGED&quot;,&quot;0")));
  EXPECT_EQ(shop.Read("notfound.log"), "\"X'  'FORGED','0\"\r\n");

  shop.Remove("notfound.log");
  const std::string longer(1001, 'Q');
  EXPECT_EQ(Post(shop, "dbscan", "field1=" + longer).out, Page(TableHead() + NoMatch(kDbscan, longer)));
  EXPECT_EQ(shop.Read("notfound.log"), "\"" + std::string(1000, 'Q') + "\"\r\n");
}

// No 16-bit limit: 40,000 lines skipped, the next record numbered 40,001.
TEST_F(DbscanTest, FarBeyondSixteenBits) {
  std::string records;
  for (int line = 1; line <= 40000; ++line) records += "S,GASKET,1\r\n";
  records += "S-40001,BLUE WIDGET,1\r\n";
  shop.Write("catalog.txt", records);
  std::string found = Page(TableHead() + Row("40001", {"S-40001", "BLUE WIDGET", "1"}) + Found(kDbscan, 1));
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget&field2=40000").out, found);
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget").out, found);
}

TEST_F(DbscanTest, Errors) {
  UsePagingCatalog(99);
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget&field2=1001").out,
            ErrorPage("/dbscan.exe", "Read past the end of the file. Error Number =  62", kAdmin));
  // The log cannot be opened: the error page replaces the "No match" page,
  // also on a pipe.
  mkdir(shop.PathOf("notfound.log").c_str(), 0700);
  CgiRequest piped{"dbscan", {{"REQUEST_METHOD", "POST"}}, "field1=zz", {}, true};
  EXPECT_EQ(RunCgi(shop, piped).out,
            ErrorPage("/dbscan.exe", "File cannot be opened (notfound.log). Error Number =  75", kAdmin));
  // Records of no items would never end the scan.
  std::string config = SearchConfig(false);
  shop.Write("bazaro.ini", config.substr(0, config.find("3\r\n")) + "0\r\n");
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget").out,
            ErrorPage("/dbscan.exe", "Invalid argument. Error Number =  5", kAdmin));

  shop.Remove("bazaro.ini");
  EXPECT_EQ(Post(shop, "dbscan", "field1=widget").out,
            ErrorPage("/dbscan.exe", "File not found (bazaro.ini). Error Number =  53", SHOP_WEBMASTER_EMAIL));
}

}  // namespace
}  // namespace bazaro::testing
