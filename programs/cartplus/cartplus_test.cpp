/*
 * Posts item and quantity fields to cartplus in the fixture's shop and checks both the page and
 * the raw bytes of the cart file. Expected pages are assembled from the helpers below: the page
 * start, a one-row table from the shared expectations, the view-cart links and the page end; a
 * refusal puts its message in place of the table and links. The cases cover storing lines as
 * posted, the quantity cap, catalog lookup by item number, the refusals and their order, the
 * length limit, the cart-total limit and items beyond the catalog. After a refusal or an error,
 * the cart file must not exist.
 */
#include <gtest/gtest.h>

#include "testing/cart_page_expect.h"
#include "text/toolkit.h"

namespace bazaro::testing {
namespace {

// Every cartplus page opens with its header and the addition heading, whether the line is accepted
// or refused.
std::string PageStart() { return Header("CARTPLUS") + Lines({"<center><h3>Shopping Cart Addition</h3></center>"}); }

// Every page, refusals included, ends with a blank line and the Next Addition link.
std::string PageEnd() {
  return Lines({" ", "<center><b><a href=\"/bazaro.htm\">Next Addition</a></b></center>"}) + Footer();
}

// Sent only after a line has been stored.
std::string ViewCartLinks() {
  return Lines({
      "<br>",
      "<table width=100%>",
      "<tr><td><center><b>",
      "<a href=\"cartshow.exe\">VIEW CART</a><br>",
      "<font size=\"-1\">View/Send/Kill/Edit current Cart contents</font>",
      "</b></center></td></tr>",
      "</table>",
      "<hr width=75%>",
  });
}

// A refusal page holds only the message and Try again! between the start and the end.
std::string Refusal(std::string_view message) {
  return PageStart() + Lines({message, "<center><b>Try again!</b></center>"}) + PageEnd();
}

class CartPlus : public ::testing::Test {
 protected:
  // Each test starts from a freshly written shop with no cart file yet.
  CartPlus() { CartShop().WriteTo(shop_); }
  ShopDir shop_;
};

TEST_F(CartPlus, AddsTheLineAndShowsItWithItsPrice) {
  // Item 12 at $2.50 times 3 gives $7.50 for both the row and the total, and the cart stores item
  // and quantity quoted.
  EXPECT_EQ(Post(shop_, "cartplus", "field1=12&field2=3").out,
            PageStart() + HeadEach() + Row("12", "S-12", "ITEM 12", "3", "$2.50", "$7.50") + TotalRows("$7.50") +
                ViewCartLinks() + PageEnd());
  EXPECT_EQ(shop_.Read(kCart), "\"12\",\"3\"\r\n");
  // Each addition is one more line, duplicates included.
  Post(shop_, "cartplus", "field1=12&field2=3");
  // The decoded text is stored as posted: the plus sign and the blanks around -2 stay, and nothing
  // is consolidated when a line is added.
  Post(shop_, "cartplus", "field1=%2B7&field2=%20-2%20");
  EXPECT_EQ(shop_.Read(kCart), "\"12\",\"3\"\r\n\"12\",\"3\"\r\n\"+7\",\" -2 \"\r\n");
}

TEST_F(CartPlus, QuantitiesAreCappedAboveOnly) {
  struct Case {
    const char* posted;
    const char* stored;
    const char* net;
  } cases[] = {
      {"12000", "9999", "$24,997.50"},
      {"9999", "9999", "$24,997.50"},
      {"-5", "-5", "$-12.50"},
  };
  for (const Case& c : cases) {
    // Removing the cart makes each case a single-line cart.
    shop_.Remove(kCart);
    EXPECT_EQ(Post(shop_, "cartplus", std::string("field1=12&field2=") + c.posted).out,
              PageStart() + HeadEach() + Row("12", "S-12", "ITEM 12", c.stored, "$2.50", c.net) +
                  TotalRows(c.net) + ViewCartLinks() + PageEnd())
        << c.posted;
    EXPECT_EQ(shop_.Read(kCart), "\"12\",\"" + std::string(c.stored) + "\"\r\n") << c.posted;
  }
}

TEST_F(CartPlus, ItemsBelowTwoFetchTheFirstRecordAndMarkupInTheCatalogStays) {
  // Item 0 is shown as 0 in its row but priced from the first record, S-1 at $1.00.
  EXPECT_EQ(Post(shop_, "cartplus", "field1=0&field2=2").out,
            PageStart() + HeadEach() + Row("0", "S-1", "ITEM 1", "2", "$1.00", "$2.00") + TotalRows("$2.00") +
                ViewCartLinks() + PageEnd());
  std::string page = Post(shop_, "cartplus", "field1=2&field2=1").out;
  // Record 2 carries markup and an ampersand, and both reach the page unescaped.
  EXPECT_NE(page.find(Row("2", "<I>S-2</I>", "BOLTS, & NUTS", "1", "$2.00", "$2.00")), std::string::npos) << page;
}

// Blank checks come before number checks, so 12abc with an empty quantity is refused for the
// quantity. Items outside -32768 to 32767 are out of range, and a quantity of -40000 fails the
// cart-total check instead.
TEST_F(CartPlus, RefusesWhatCannotGoIntoTheCart) {
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {"", "<center><b>Oops! Item# is blank!</b></center>"},
      {"field2=3", "<center><b>Oops! Item# is blank!</b></center>"},
      {"field1=12", "<center><b>Oops! Quantity is blank</b></center>"},
      {"field1=12abc&field2=", "<center><b>Oops! Quantity is blank</b></center>"},
      {"field1=12abc&field2=3", "<center><b>Oops! Item# is not a number!</b></center>"},
      {"field1=1.5&field2=3", "<center><b>Oops! Item# is not a number!</b></center>"},
      {"field1=%3Cb%3E&field2=3", "<center><b>Oops! Item# is not a number!</b></center>"},
      {"field1=12&field2=2.5", "<center><b>Oops! Quantity is not a number</b></center>"},
      {"field1=12&field2=3%22%2C%22x", "<center><b>Oops! Quantity is not a number</b></center>"},
      {"field1=12&field2=-+5", "<center><b>Oops! Quantity is not a number</b></center>"},
      {"field1=40000&field2=1", "<center><b>Oops! Item# is out of range!</b></center>"},
      {"field1=-32769&field2=1", "<center><b>Oops! Item# is out of range!</b></center>"},
      {"field1=12&field2=-40000", "<center><b>Oops! Quantity is out of range!</b></center>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Post(shop_, "cartplus", c.body).out, Refusal(c.message)) << c.body;
    // No refusal leaves a cart file behind, not even an empty one.
    EXPECT_FALSE(shop_.Exists(kCart)) << c.body;
  }
}

// An item or quantity longer than 32 characters, blanks included, is no
// number a cart takes: one request cannot fill the cart with blanks.
TEST_F(CartPlus, RefusesNumbersLongerThanThirtyTwoCharacters) {
  // Accepted values are stored with their blanks. 30 blanks plus 12 is exactly 32 characters,
  // while 31 blanks plus 12 is 33. Thirty-three zeros and a 1 make a whole number, but one 34
  // characters long.
  struct Case {
    std::string item;
    std::string quantity;
    std::string message;  // empty: stored
  } cases[] = {
      {std::string(30, ' ') + "12", "3", ""},
      {"12", std::string(31, ' ') + "3", ""},
      {std::string(31, ' ') + "12", "3", "<center><b>Oops! Item# is not a number!</b></center>"},
      {"12", std::string(32, ' ') + "3", "<center><b>Oops! Quantity is not a number</b></center>"},
      {"12", "3" + std::string(1000000, ' '), "<center><b>Oops! Quantity is not a number</b></center>"},
      {std::string(33, '0') + "1", "3", "<center><b>Oops! Item# is not a number!</b></center>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item.size()) + "/" + std::to_string(c.quantity.size()));
    shop_.Remove(kCart);
    // UrlEncode carries the blanks through form decoding, so the program sees the lengths counted
    // here.
    std::string body = "field1=" + UrlEncode(c.item) + "&field2=" + UrlEncode(c.quantity);
    std::string page = Post(shop_, "cartplus", body).out;
    if (c.message.empty()) {
      EXPECT_EQ(shop_.Read(kCart), "\"" + c.item + "\",\"" + c.quantity + "\"\r\n");
    } else {
      EXPECT_EQ(page, Refusal(c.message));
      EXPECT_FALSE(shop_.Exists(kCart));
    }
  }
}

TEST_F(CartPlus, RefusesATotalTheCartCannotHold) {
  // Item 7 already holds 3 x 9999 = 29997; another 9999 would make 39996, above 32767, so the post
  // is refused and the file is unchanged.
  const std::string cart = "\"7\",\"9999\"\r\n\"7\",\"9999\"\r\n\"9\",\"1\"\r\n\"7\",\"9999\"\r\n";
  shop_.Write(kCart, cart);
  EXPECT_EQ(Post(shop_, "cartplus", "field1=7&field2=9999").out,
            Refusal("<center><b>Oops! Quantity is out of range!</b></center>"));
  EXPECT_EQ(shop_.Read(kCart), cart);
  // Up to the limit it goes in, and the cart can still be shown.
  Post(shop_, "cartplus", "field1=7&field2=2770");
  EXPECT_EQ(shop_.Read(kCart), cart + "\"7\",\"2770\"\r\n");
  Get(shop_, "cartshow");
  // cartshow then consolidates to that total, with item 9 keeping its place after item 7.
  EXPECT_EQ(shop_.Read(kCart), "\"7\",32767\r\n\"9\",1\r\n");
}

TEST_F(CartPlus, AnItemPastTheCatalogEndAddsNothing) {
  // Items 13 and 20 lie beyond the catalog; the record is read before the line is appended, so the
  // error page comes and no cart is written.
  EXPECT_EQ(Post(shop_, "cartplus", "field1=13&field2=1").out,
            ErrorPage("/cartplus.exe", ErrorMessage("Read past the end of the file.", 62), "admin@shop.test"));
  EXPECT_EQ(Post(shop_, "cartplus", "field1=20&field2=1").out,
            ErrorPage("/cartplus.exe", ErrorMessage("Read past the end of the file.", 62), "admin@shop.test"));
  EXPECT_FALSE(shop_.Exists(kCart));
}

TEST_F(CartPlus, NoTemporaryFilesStayBehind) {
  Post(shop_, "cartplus", "field1=12&field2=3");
  // The lock file stays after the request; apart from the cart, nothing else is added.
  EXPECT_EQ(shop_.List(), (std::vector<std::string>{"681020.lck", kCart, "bazaro.ini", "catalog.txt"}));
}

}  // namespace
}  // namespace bazaro::testing
