// The owner's page settings as the programs meet them: page-head.htm in the
// head of every page (error pages too), the charset bazaro.conf names in the
// header, and the searches and the order's state upper-cased in that
// charset.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "testing/cgi_run.h"
#include "testing/search_page_expect.h"

namespace bazaro::testing {
namespace {

const std::string kHead = "\n<meta name=\"viewport\" content=\"width=device-width\">\n<link rel=\"stylesheet\" href=\"/shop.css\">\n";

// `page` with its head as page-head.htm and bazaro.conf make it.
std::string Dressed(std::string page, const std::string& head, const std::string& charset = "") {
  if (!charset.empty()) {
    std::string plain = "Content-type: text/html\r\n";
    page.replace(page.find(plain), plain.size(), "Content-type: text/html; charset=" + charset + "\r\n");
  }
  page.insert(page.find("</HEAD>"), head);
  return page;
}

std::string BazaroError(const std::string& message, const std::string& admin = SHOP_WEBMASTER_EMAIL) {
  return ErrorPage("/bazaro.exe", message, admin);
}

class PageSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.Write("bazaro.ini", SearchConfig());
    shop.Write("catalog.txt", "\"S-1\",\"BLUE WIDGET\",1.25\r\n");
  }
  std::string Search(const std::string& body) { return Post(shop, "bazaro", body).out; }
  ShopDir shop;
};

TEST_F(PageSettingsTest, PageHeadFollowsTheTitleOfEveryPage) {
  const std::string plain = Search("field1=widget");
  shop.Write("page-head.htm", kHead);
  EXPECT_EQ(Search("field1=widget"), Dressed(plain, kHead));

  // The error pages wear it too, and the order desk's green pages.
  EXPECT_EQ(Post(shop, "bazaro", "field1=%zz").out,
            Dressed(BazaroError("Invalid data passed to UrlDecode() function. Error Number =  65001"), kHead));
  shop.Remove("catalog.txt");
  EXPECT_EQ(Search("field1=widget"),
            Dressed(BazaroError("File not found (catalog.txt). Error Number =  53", kAdmin), kHead));
  EXPECT_EQ(Get(shop, "ordpick", "", {{"REMOTE_USER", "staff"}}).out,
            Dressed(Header("ORDPICK", "#C0FFC0") +
                        Lines({"<center><h4>Select Order:</h4></center>", " ",
                               "<form action=\"ordsheet.exe\" method=\"post\">", "<b>",
                               "<input type=\"submit\" value=\"Click to Display\">", "</b></form>"}) +
                        Footer(),
                    kHead));
}

TEST_F(PageSettingsTest, APageHeadThatCannotBeUsedIsAnErrorPageWithoutIt) {
  shop.Write("bazaro.conf", "charset = utf-8\n");
  // Exactly 16 KiB is taken, one byte more is not.
  const std::string largest(16 * 1024, 'x');
  shop.Write("page-head.htm", largest);
  EXPECT_EQ(Search("field1=zzz").find("<TITLE>BAZARO</TITLE>" + largest + "</HEAD>") != std::string::npos, true);
  shop.Write("page-head.htm", largest + "x");
  EXPECT_EQ(Search("field1=zzz"),
            Dressed(BazaroError("page-head.htm is longer than 16 KiB. Error Number =  5"), "", "utf-8"));

  shop.Remove("page-head.htm");
  ASSERT_EQ(mkdir(shop.PathOf("page-head.htm").c_str(), 0755), 0);
  EXPECT_EQ(Search("field1=zzz"),
            Dressed(BazaroError("File cannot be opened (page-head.htm). Error Number =  75"), "", "utf-8"));
  rmdir(shop.PathOf("page-head.htm").c_str());
}

TEST_F(PageSettingsTest, BazaroConfNamesTheCharsetInTheHeader) {
  const std::string plain = Search("field1=widget");
  struct Case {
    std::string conf;
    std::string charset;  // "" for the header as it stands without the file
  } cases[] = {
      {"charset = utf-8\r\n", "utf-8"},
      {"# the shop's own settings\n\n  charset=Windows-1252  \n", "windows-1252"},
      // Names and lines the programs do not know are passed over.
      {"colour = blue\nnot a setting\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    shop.Write("bazaro.conf", c.conf);
    EXPECT_EQ(Search("field1=widget"), Dressed(plain, "", c.charset));
  }
  // A charset the programs cannot name would garble every page.
  shop.Write("bazaro.conf", "charset = latin1\n");
  EXPECT_EQ(Search("field1=widget"),
            BazaroError("bazaro.conf:1: charset &quot;latin1&quot; is neither windows-1252 nor utf-8. Error Number =  5"));
  shop.Write("bazaro.conf", std::string(16 * 1024 + 1, '#'));
  EXPECT_EQ(Search("field1=widget"), BazaroError("bazaro.conf is longer than 16 KiB. Error Number =  5"));
}

// A lower-case search finds the catalog's upper-case accented text in
// either charset; in a UTF-8 shop a text that is no well-formed UTF-8 finds
// nothing and is shown byte for byte, escaped.
TEST_F(PageSettingsTest, SearchesUpperCaseInTheShopsCharset) {
  struct Case {
    const char* conf;     // nullptr: no bazaro.conf
    std::string catalog;  // field 2 of the one record
    std::string body;
    std::string found;    // "" when nothing is found
    std::string shown;    // the search text as the no-match line shows it
  } cases[] = {
      {nullptr, "CAF\xC9 CR\xC8ME \x8A\x9F", "field1=caf%E9+cr%E8me+%9A%FF", "1", ""},
      {nullptr, "CAF\xC9", "field1=caf%C3%A9", "", "CAF\xC3\xA9"},
      {"charset = utf-8\n", "CAF\xC3\x89 CR\xC3\x88ME \xE2\x80\x94 SATIN", "field1=caf%C3%A9+cr%C3%A8me", "1", ""},
      {"charset = utf-8\n", "\xC3\x89T\xC3\x89", "field1=%C3%A9t%C3%A9", "1", ""},
      // A stray continuation byte would match the tail of "É".
      {"charset = utf-8\n", "CAF\xC3\x89 CR\xC3\x88ME", "field1=%89+CR", "", "\x89 CR"},
      {"charset = utf-8\n", "CAF\xC3\x89", "field1=caf%C3", "", "CAF\xC3"},
      {"charset = utf-8\n", "CAF\xE9", "field1=caf%E9", "", "CAF\xE9"},
      // A catalog's own broken bytes do not stop the well-formed from matching.
      {"charset = utf-8\n", "\xC3 CAF\xC3\x89\xA9", "field1=caf%C3%A9", "1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    if (c.conf) {
      shop.Write("bazaro.conf", c.conf);
    } else if (shop.Exists("bazaro.conf")) {
      shop.Remove("bazaro.conf");
    }
    shop.Write("catalog.txt", "\"S-1\",\"" + c.catalog + "\",1.25\r\n");
    std::string page = PageStart(kBazaro) + TableHead();
    if (!c.found.empty()) {
      page += Row(c.found, {"S-1", c.catalog, "1.25"}) + Found(kBazaro, 1);
    } else {
      page += NoMatch(kBazaro, c.shown);
    }
    page += PageEnd();
    EXPECT_EQ(Search(c.body), Dressed(page, "", c.conf ? "utf-8" : ""));
  }
}

// Fewer than two characters search nothing: in UTF-8, "é" is one character
// of two bytes.
TEST_F(PageSettingsTest, TheShortestSearchCountsCharacters) {
  shop.Write("catalog.txt", "\"S-1\",\"\xC3\x89T\xC3\x89\",1.25\r\n");
  shop.Write("bazaro.conf", "charset = utf-8\n");
  EXPECT_EQ(Search("field1=%C3%A9"), Dressed(PageStart(kBazaro) + PageEnd(), "", "utf-8"));
  EXPECT_EQ(Search("field1=%C3%A9t"), Dressed(PageStart(kBazaro) + TableHead() +
                                                  Row("1", {"S-1", "\xC3\x89T\xC3\x89", "1.25"}) + Found(kBazaro, 1) +
                                                  PageEnd(),
                                              "", "utf-8"));
}

TEST_F(PageSettingsTest, TheNotFoundLogKeepsTheUpperCasedText) {
  shop.Write("bazaro.conf", "charset = utf-8\n");
  Post(shop, "dbscan", "field1=cr%C3%A8me+br%C3%BBl%C3%A9e");
  EXPECT_EQ(shop.Read("notfound.log"), "\"CR\xC3\x88ME BR\xC3\x9BL\xC3\x89" "E\"\r\n");
}

TEST(OrderState, IsUpperCasedInTheShopsCharset) {
  struct Case {
    const char* conf;
    std::string state;  // URL-encoded
    std::string stored;
  } cases[] = {
      {"", "qu%E9bec", "QU\xC9" "BEC"},
      {"charset = utf-8\n", "qu%C3%A9bec", "QU\xC3\x89" "BEC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ShopDir shop;
    shop.Write("bazaro.ini", Lines({"\"http://shop.example/bazaro.htm\"", "admin@shop.example", "0-000-000-0000",
                                    "catalog.txt", "3", "Stock#", "Description", "Price"}));
    shop.Write("catalog.txt", Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
    shop.Write("bazaro.conf", c.conf);
    shop.Write("681020.txt", Lines({"\"1\",\"3\""}));
    Post(shop, "ordpost",
         "field1=Jane+Roe&field3=1+Main+St&field5=Montr%E9al&field6=" + c.state +
             "&field7=H2X&field8=555-0100&field10=jane%40example.com&field11=VISA&field12=");
    ASSERT_TRUE(shop.Exists("681020-1.ord"));
    EXPECT_NE(shop.Read("681020-1.ord").find("\"STATE\",\"" + c.stored + "\"\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace bazaro::testing
