/*
 * Tests each cart table function by capturing the bytes that a fresh Page holds after one call and
 * comparing them whole. Config names three fields, but only the first two belong in the head. The
 * expected text shows every SendLine ending in CRLF, and the row tests check which cells are
 * escaped and how the amounts are formatted.
 */
#include "programs/shared/cart_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/response.h"

namespace bazaro {
namespace {

// What the action writes to a page.
std::string Captured(const std::function<void(Page&)>& action) {
  // A new Page for each capture means the bytes hold only what this one action wrote.
  Page page;
  action(page);
  return page.bytes();
}

ShopConfig Config() {
  ShopConfig config;
  // Field 3, Price, is set but never appears, since the head shows only FieldNames 1 and 2.
  config.FieldCount = 3;
  config.FieldNames[1] = "Stock#";
  config.FieldNames[2] = "Description";
  config.FieldNames[3] = "Price";
  return config;
}

TEST(CartTable, HeadWithEach) {
  EXPECT_EQ(Captured([](Page& page) { SendCartHead(page, Config(), CartHead::kEach); }),
            "<table border=5 width=100% bgcolor=\"C0FFFF\">\r\n"
            "<tr>\r\n"
            "<td><center><b><font color=\"red\" size=\"-1\">Item#</font></b></center></td>\r\n"
            "<td><center><b><font size=\"-1\">Stock#</font></b></center></td>\r\n"
            "<td><center><b><font size=\"-1\">Description</font></b></center></td>\r\n"
            "<td><center><b><font size=\"-1\">Qty</font></b></center></td>\r\n"
            "<td><center><b><font size=\"-1\">Each</font></b></center></td>\r\n"
            "<td><center><b><font size=\"-1\">Net</font></b></center></td>\r\n"
            "</tr>\r\n");
}

// These are the same columns as the kEach head, but the font tag wraps the centring and the fifth
// heading is Base$.
TEST(CartTable, HeadWithBase) {
  EXPECT_EQ(Captured([](Page& page) { SendCartHead(page, Config(), CartHead::kBase); }),
            "<table border=5 width=100% bgcolor=\"C0FFFF\">\r\n"
            "<tr>\r\n"
            "<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>Stock#</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>Description</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>Qty</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>Base$</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>Net</b></center></font></td>\r\n"
            "</tr>\r\n");
}

// Item and quantity are UserText and come out escaped, while record fields pass through with their
// markup and ampersand. The amounts format as 1234.5 to $1,234.50 and -0.5 to $-0.50.
TEST(CartTable, RowEscapesCustomerTextOnly) {
  CatalogRecord record;
  record[1] = "<B>A-1</B>";
  record[2] = "WIDGET & CO";
  EXPECT_EQ(Captured([&](Page& page) {
              SendCartRow(page, UserText("12<b>"), record, UserText("\"3\""), 1234.5, -0.5);
            }),
            "<tr width=100%>\r\n"
            "<td><font size=\"-1\" color=\"red\"><center><b>12&lt;b&gt;</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b><B>A-1</B></b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>WIDGET & CO</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>&quot;3&quot;</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>$1,234.50</b></center></font></td>\r\n"
            "<td><font size=\"-1\"><center><b>$-0.50</b></center></font></td>\r\n"
            "</tr>\r\n");
}

TEST(CartTable, RowWithTheCallersMoneyFormat) {
  CatalogRecord record;
  // The empty record gives empty stock and description cells, and AmountFormatNoLeadingZero writes
  // 0.25 as .25 and 0.75 as .75.
  std::string out = Captured([&](Page& page) {
    SendCartRow(page, UserText("1"), record, UserText("3"), 0.25, 0.75, AmountFormatNoLeadingZero);
  });
  EXPECT_NE(out.find("<b>$.25</b>"), std::string::npos) << out;
  EXPECT_NE(out.find("<b>$.75</b>"), std::string::npos) << out;
}

TEST(CartTable, TotalRows) {
  const std::string expected =
      "<tr>\r\n"
      "<td colspan=4><font size=\"-1\"><center><b>Tax and Shipping may apply.</b></center></font></td>\r\n"
      "<td><font size=\"-1\"><center><b>Total</b></center></font></td>\r\n"
      "<td><font size=\"-1\"><center><b>$7.50</b></center></font></td>\r\n"
      "</table>\r\n";
  // The double and the Currency overload must write identical bytes for 7.5, including the closing
  // </table> with no </tr> before it.
  EXPECT_EQ(Captured([](Page& page) { SendCartTotal(page, 7.5); }), expected);
  Currency total;
  total.Add(7.5);
  EXPECT_EQ(Captured([&](Page& page) { SendCartTotal(page, total); }), expected);
}

}  // namespace
}  // namespace bazaro
