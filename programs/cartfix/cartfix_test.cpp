/*
 * Runs cartfix through GETs, with cartplus posts in between, against the shop from CartShop. Each
 * expected page is built from the header, the base cart head, rows, the total rows, the change
 * form and the back hint. The tests cover a missing cart, an empty cart, quantities changed and
 * removed through cartplus, totals summed as real numbers, and an item number past the catalog's
 * end.
 */
#include <gtest/gtest.h>

#include "testing/cart_page_expect.h"

namespace bazaro::testing {
namespace {

// Every cartfix page ends this way, whether or not a cart was found.
std::string BackHint() {
  return Lines({"<center><b>Press BACK key to return to previous page</b></center>"}) + Footer();
}

// Both arguments are pasted in as given; an empty rows string gives the head followed directly by
// the total.
std::string EditorPage(std::string_view rows, std::string_view total) {
  return Header("CARTFIX") + Lines({"<center><h3>Shopping Cart Editor</h3></center>"}) + HeadBase() +
         std::string(rows) + TotalRows(total) +
         Lines({
             "<br>",
             "<center><b>Enter a Positive Quantity to increase or Negative Quantity to decrease.</b></center>",
             "<form action=\"cartplus.exe\" method=\"post\">",
             "<b><font color=\"red\">Item# </font><font size=\"-1\">(not Stock#) </font></b><input type=\"text\" "
             "name=\"field1\" value=\"\" size=16><b> Qty: </b><input type=\"text\" name=\"field2\" value=\"\" size=4>",
             "<input type=\"submit\" value=\"Click to Change\">",
             "</form>",
         }) +
         BackHint();
}

class CartFix : public ::testing::Test {
 protected:
  CartFix() { CartShop().WriteTo(shop_); }
  ShopDir shop_;
};

TEST_F(CartFix, NoCartNoForm) {
  EXPECT_EQ(Get(shop_, "cartfix").out,
            Header("CARTFIX") + Lines({"<center><b>Cart file not found!</b></center>"}) + BackHint());
  // A visit without a cart creates no cart file.
  EXPECT_FALSE(shop_.Exists(kCart));
}

TEST_F(CartFix, AnEmptyCartStillOffersTheForm) {
  shop_.Write(kCart, "");
  EXPECT_EQ(Get(shop_, "cartfix").out, EditorPage("", "$0.00"));
}

// 5 − 2 leaves 3 of item 7. Then 3 − 5 drops below one, so the line disappears. Item 12, which was
// not in the cart, is added after item 9.
TEST_F(CartFix, ChangesPostedThroughCartplusShowAtTheNextVisit) {
  shop_.Write(kCart, "\"7\",\"5\"\r\n\"9\",\"1\"\r\n");
  const std::string nine = Row("9", "S-9", "ITEM 9", "1", "$0.25", "$0.25");
  EXPECT_EQ(Get(shop_, "cartfix").out, EditorPage(Row("7", "S-7", "ITEM 7", "5", "$1.25", "$6.25") + nine, "$6.50"));
  Post(shop_, "cartplus", "field1=7&field2=-2");
  EXPECT_EQ(Get(shop_, "cartfix").out, EditorPage(Row("7", "S-7", "ITEM 7", "3", "$1.25", "$3.75") + nine, "$4.00"));
  Post(shop_, "cartplus", "field1=7&field2=-5");
  EXPECT_EQ(Get(shop_, "cartfix").out, EditorPage(nine, "$0.25"));
  Post(shop_, "cartplus", "field1=12&field2=2");
  EXPECT_EQ(Get(shop_, "cartfix").out,
            EditorPage(nine + Row("12", "S-12", "ITEM 12", "2", "$2.50", "$5.00"), "$5.25"));
  // After consolidation, quantities are written unquoted while item numbers keep their quotes.
  EXPECT_EQ(shop_.Read(kCart), "\"9\",1\r\n\"12\",2\r\n");
}

TEST_F(CartFix, TotalsAreRealNumbers) {
  // 0.00494 + 0.00004 = 0.00498 shows as $0.01 (the cart page, summing in
  // ten-thousandths, shows $0.00).
  shop_.Write("catalog.txt", "A,ONE,0.00494\r\nB,TWO,0.00004\r\n");
  shop_.Write(kCart, "\"1\",\"1\"\r\n\"2\",\"1\"\r\n");
  EXPECT_EQ(Get(shop_, "cartfix").out,
            EditorPage(Row("1", "A", "ONE", "1", "$0.00", "$0.00") + Row("2", "B", "TWO", "1", "$0.00", "$0.00"),
                       "$0.01"));
}

// Item 14 lies past the catalog's end. The error page shows the configuration's contact address,
// because bazaro.ini was read before pricing began.
TEST_F(CartFix, AnItemPastTheCatalogEndIsAnError) {
  shop_.Write(kCart, "\"7\",\"1\"\r\n\"14\",\"1\"\r\n");
  EXPECT_EQ(Get(shop_, "cartfix").out,
            ErrorPage("/cartfix.exe", ErrorMessage("Read past the end of the file.", 62), "admin@shop.test"));
}

}  // namespace
}  // namespace bazaro::testing
