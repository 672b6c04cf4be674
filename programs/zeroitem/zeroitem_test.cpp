/*
 * Runs zeroitem against a test shop, comparing the whole page and the cart file byte for byte.
 * Zeroed builds the success page from the expected row and stock text around the shared start and
 * end. Refusals check that the cart is left as written; where cartshow runs afterwards, it checks
 * what the appended cancelling line nets out to.
 */
#include <gtest/gtest.h>

#include "testing/cart_page_expect.h"

namespace bazaro::testing {
namespace {

std::string PageStart() { return Header("ZEROITEM") + Lines({"<center><h3>Shopping Cart Change</h3></center>"}); }

std::string PageEnd() {
  return Lines({"<hr width=75%>", "<center><b>Press BACK key to return to previous page</b></center>"}) + Footer();
}

std::string Zeroed(std::string_view row, std::string_view stock) {
  return PageStart() + HeadBase() + std::string(row) +
         Lines({
             "</table>",
             "<br>",
             "<hr width=75%>",
             "<font color=\"red\"><center><b><blink>" + std::string(stock) +
                 " has been set to zero quantity.</blink></b></center></font>",
             "<table width=100%><tr><td><center><b>",
             "<a href=\"cartshow.exe\">VIEW CART</a>",
             "</b></center></td></tr></table>",
         }) +
         PageEnd();
}

class ZeroItem : public ::testing::Test {
 protected:
  ZeroItem() { CartShop().WriteTo(shop_); }
  ShopDir shop_;
};

TEST_F(ZeroItem, NoCart) {
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=1").out,
            Header("ZEROITEM") + Lines({"<center><b>Shopping Cart not found</b></center>"}) + PageEnd());
  // Without a cart the page only says so, and no cart file is created.
  EXPECT_FALSE(shop_.Exists(kCart));
}

TEST_F(ZeroItem, CancelsTheLineOfTheRow) {
  shop_.Write(kCart, "\"7\",\"2\"\r\n\"9\",\"1\"\r\n");
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=2").out, Zeroed(Row("9", "S-9", "ITEM 9", "1", "$.25", "$.25"), "S-9"));
  // The cancelling line keeps the item quoted and writes the negated quantity unquoted; cartshow
  // then nets 1 and -1, so only item 7 remains.
  EXPECT_EQ(shop_.Read(kCart), "\"7\",\"2\"\r\n\"9\",\"1\"\r\n\"9\",-1\r\n");
  Get(shop_, "cartshow");
  EXPECT_EQ(shop_.Read(kCart), "\"7\",2\r\n");
}

TEST_F(ZeroItem, MoneyHasNoForcedLeadingDigit) {
  shop_.Write(kCart, "\"9\",\"3\"\r\n");
  // Money shows as $.25 and $.75, with no digit before the point.
  EXPECT_EQ(Post(shop_, "zeroitem", "field1=1").out, Zeroed(Row("9", "S-9", "ITEM 9", "3", "$.25", "$.75"), "S-9"));
  EXPECT_EQ(shop_.Read(kCart), "\"9\",\"3\"\r\n\"9\",-3\r\n");
}

TEST_F(ZeroItem, TheSameRowTwiceStillEmptiesTheItem) {
  shop_.Write(kCart, "\"12\",\"2\"\r\n\"7\",1\r\n");
  // Each call cancels row 1 from its original 2, so item 12 nets 2 - 2 - 2 = -2, yet cartshow
  // leaves only item 7.
  Get(shop_, "zeroitem", "field1=1");
  Get(shop_, "zeroitem", "field1=1");
  EXPECT_EQ(shop_.Read(kCart), "\"12\",\"2\"\r\n\"7\",1\r\n\"12\",-2\r\n\"12\",-2\r\n");
  Get(shop_, "cartshow");
  EXPECT_EQ(shop_.Read(kCart), "\"7\",1\r\n");
}

TEST_F(ZeroItem, CustomerTextFromTheCartIsEscaped) {
  shop_.Write(kCart, "\"<b>7\",\"2&\"\r\n");
  // Cart text shows escaped, while the appended line repeats the raw item and takes -2 from the
  // leading 2 of "2&".
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=1").out,
            Zeroed(Row("&lt;b&gt;7", "S-1", "ITEM 1", "2&amp;", "$1.00", "$2.00"), "S-1"));
  EXPECT_EQ(shop_.Read(kCart), "\"<b>7\",\"2&\"\r\n\"<b>7\",-2\r\n");
}

TEST_F(ZeroItem, RefusesARowThatIsNotInTheCart) {
  const std::string cart = "\"7\",\"2\"\r\n\"9\",\"1\"\r\n";
  shop_.Write(kCart, cart);
  // Missing, empty, zero, past the last row, negative, fractional, non-numeric, trailing-letter
  // and oversized rows all get the same refusal.
  for (const char* query : {"", "field1=", "field1=0", "field1=3", "field1=-1", "field1=1.5", "field1=abc",
                            "field1=1x", "field1=99999999999999999999"}) {
    EXPECT_EQ(Get(shop_, "zeroitem", query).out,
              PageStart() + Lines({"<center><b>Oops! No such row in the cart!</b></center>"}) + PageEnd())
        << query;
    EXPECT_EQ(shop_.Read(kCart), cart) << query;
  }
  // An empty cart file exists but has no rows, so row 1 is refused.
  shop_.Write(kCart, "");
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=1").out,
            PageStart() + Lines({"<center><b>Oops! No such row in the cart!</b></center>"}) + PageEnd());
}

TEST_F(ZeroItem, RefusesACancellationTheCartCannotHold) {
  // The item stands at 20000 after these lines; cancelling the -20000 once
  // more would take it to 40000.
  const std::string cart = "\"7\",\"20000\"\r\n\"7\",\"-20000\"\r\n\"7\",20000\r\n";
  shop_.Write(kCart, cart);
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=2").out,
            PageStart() + Lines({"<center><b>Oops! Quantity is out of range!</b></center>"}) + PageEnd());
  EXPECT_EQ(shop_.Read(kCart), cart);
}

TEST_F(ZeroItem, ANetBeyondAMillionChangesNothing) {
  shop_.Write("catalog.txt", "A,DEAR,400000.01\r\n");
  const std::string cart = "\"1\",\"3\"\r\n\"1\",\"2\"\r\n";
  shop_.Write(kCart, cart);
  // Row 1 nets 3 × 400,000.01 = 1,200,000.03, past the million, so the page stops after the cart
  // head and nothing is appended.
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=1").out, PageStart() + HeadBase() + PageEnd());
  EXPECT_EQ(shop_.Read(kCart), cart);
  // 800,000.02 is within the limit.
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=2").out,
            Zeroed(Row("1", "A", "DEAR", "2", "$400,000.01", "$800,000.02"), "A"));
}

TEST_F(ZeroItem, AnItemPastTheCatalogEndAppendsNothing) {
  const std::string cart = "\"13\",\"2\"\r\n";
  shop_.Write(kCart, cart);
  // Reading item 13's catalog record fails before the append, so the error page replaces the page
  // and the cart is untouched.
  EXPECT_EQ(Get(shop_, "zeroitem", "field1=1").out,
            ErrorPage("/zeroitem.exe", ErrorMessage("Read past the end of the file.", 62), "admin@shop.test"));
  EXPECT_EQ(shop_.Read(kCart), cart);
}

}  // namespace
}  // namespace bazaro::testing
