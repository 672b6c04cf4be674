// The cart programs' shop (the one builder's shop with a catalog of up to
// twelve records) and the cart table as the pages must write it: the cart
// pages, the order form and the order sheet.
#ifndef BAZARO_TESTING_CART_PAGE_EXPECT_H_
#define BAZARO_TESTING_CART_PAGE_EXPECT_H_

#include <string>
#include <string_view>

#include "testing/cgi_run.h"
#include "testing/test_shop.h"

namespace bazaro::testing {

// The cart of the test runner's default caller, 192.168.10.20.
inline constexpr const char* kCart = "681020.txt";

// Records 1 to 12: stock number "S-<n>", description "ITEM <n>", price <n>.00,
// with these exceptions: 2 holds markup in its catalog fields, 7 costs 1.25,
// 9 costs 0.25, 12 costs 2.50.
inline std::string CatalogBytes(int records = 12) {
  std::string bytes;
  for (int n = 1; n <= records; ++n) {
    std::string number = std::to_string(n);
    std::string price = number + ".00";
    std::string stock = "S-" + number;
    std::string description = "ITEM " + number;
    if (n == 2) {
      stock = "<I>S-2</I>";
      description = "\"BOLTS, & NUTS\"";
    }
    if (n == 7) price = "1.25";
    if (n == 9) price = "0.25";
    if (n == 12) price = "2.50";
    bytes += stock + "," + description + "," + price + "\r\n";
  }
  return bytes;
}

// The cart programs' shop: its catalog holds CatalogBytes(records).
inline TestShop CartShop(int records = 12) {
  return TestShop()
      .Home("\"http://shop.test/home.htm?a=1,b=2\"")
      .Admin("admin@shop.test")
      .Catalog(CatalogBytes(records));
}

// The error message of the internal-error page for an error number and
// description.
inline std::string ErrorMessage(std::string_view description, int number) {
  return std::string(description) + " Error Number = " + (number < 0 ? "" : " ") + std::to_string(number);
}

inline std::string HeadEach() {
  return Lines({
      "<table border=5 width=100% bgcolor=\"C0FFFF\">",
      "<tr>",
      "<td><center><b><font color=\"red\" size=\"-1\">Item#</font></b></center></td>",
      "<td><center><b><font size=\"-1\">Stock#</font></b></center></td>",
      "<td><center><b><font size=\"-1\">Description</font></b></center></td>",
      "<td><center><b><font size=\"-1\">Qty</font></b></center></td>",
      "<td><center><b><font size=\"-1\">Each</font></b></center></td>",
      "<td><center><b><font size=\"-1\">Net</font></b></center></td>",
      "</tr>",
  });
}

// The head of the table that shows base prices (the cart pages, the order
// form, and with "Stock No." the order sheet).
inline std::string HeadBase(std::string_view stock_label = "Stock#") {
  return Lines({
      "<table border=5 width=100% bgcolor=\"C0FFFF\">",
      "<tr>",
      "<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>" + std::string(stock_label) + "</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>Description</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>Qty</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>Base$</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>Net</b></center></font></td>",
      "</tr>",
  });
}

// A data row; every argument as it must appear on the page.
inline std::string Row(std::string_view item, std::string_view stock, std::string_view description,
                       std::string_view quantity, std::string_view each, std::string_view net) {
  auto cell = [](std::string_view text) {
    return "<td><font size=\"-1\"><center><b>" + std::string(text) + "</b></center></font></td>";
  };
  return Lines({
      "<tr width=100%>",
      "<td><font size=\"-1\" color=\"red\"><center><b>" + std::string(item) + "</b></center></font></td>",
      cell(stock),
      cell(description),
      cell(quantity),
      cell(each),
      cell(net),
      "</tr>",
  });
}

// The cart's last rows: the total as it must appear on the page.
inline std::string TotalRows(std::string_view total) {
  return Lines({
      "<tr>",
      "<td colspan=4><font size=\"-1\"><center><b>Tax and Shipping may apply.</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>Total</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>" + std::string(total) + "</b></center></font></td>",
      "</table>",
  });
}

// The order sheet's last rows: its own note (and its font size "=-1", as the
// sheet has always written it) and the total as it must appear.
inline std::string SheetTotalRows(std::string_view total) {
  return Lines({
      "<tr>",
      "<td colspan=4><font size=\"=-1\"><center><b>Tax and Shipping excluded</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>Total</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>" + std::string(total) + "</b></center></font></td>",
      "</table>",
  });
}

}  // namespace bazaro::testing

#endif  // BAZARO_TESTING_CART_PAGE_EXPECT_H_
