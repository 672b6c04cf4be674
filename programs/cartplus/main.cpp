// cartplus: adds a line to the caller's cart (an item number and a signed
// quantity, posted from the search results or the cart editor) and shows it
// as a one-row cart table with its price.
#include "programs/shared/cart_table.h"
#include "programs/shared/shop_main.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/item_writer.h"
#include "text/numbers.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

// Whether the cart, with this line added, can still be consolidated and so
// shown; a cart that cannot be is left without the line.
bool CartTakes(const std::string& cart, const std::string& item, const std::string& quantity) {
  CartLine added;
  added.item.text = item;
  added.quantity.text = quantity;
  std::optional<CartContents> contents = ReadCartIfPresent(cart);
  return CartMergesWith(contents ? contents->lines : std::vector<CartLine>(), added);
}

// The longest item number or quantity a cart line takes, blanks included.
constexpr size_t kMaxCartNumber = 32;

// Only whole numbers of a sensible length reach the cart: anything else
// would leave a cart that can no longer be consolidated, or let one request
// fill the cart (and later the order) with blanks.
bool IsCartNumber(const UserText& value) {
  return value.size() <= kMaxCartNumber && IsWholeNumberText(value.text());
}

void SendRefusal(std::string_view message) {
  SendLine(message);
  SendLine(std::string_view("<center><b>Try again!</b></center>"));
}

void AddToCart() {
  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, SetAdminEmail);
  std::string stem = CallerStem(Cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  double total = 0;
  SendLine(std::string_view("<center><h3>Shopping Cart Addition</h3></center>"));
  UserText item = GetFormField("field1");
  UserText quantity = GetFormField("field2");

  if (item.empty()) {
    SendRefusal("<center><b>Oops! Item# is blank!</b></center>");
  } else if (quantity.empty()) {
    SendRefusal("<center><b>Oops! Quantity is blank</b></center>");
  } else if (!IsCartNumber(item)) {
    SendRefusal("<center><b>Oops! Item# is not a number!</b></center>");
  } else if (!IsCartNumber(quantity)) {
    SendRefusal("<center><b>Oops! Quantity is not a number</b></center>");
  } else {
    if (LeadingNumber(quantity.text()) > 9999) quantity = UserText("9999");
    // The check and the append are one step for this cart.
    CartLock lock(stem);
    double item_number = LeadingNumber(item.text());
    if (item_number < -32768 || item_number > 32767) {
      SendRefusal("<center><b>Oops! Item# is out of range!</b></center>");
    } else if (!CartTakes(cart, item.text(), quantity.text())) {
      SendRefusal("<center><b>Oops! Quantity is out of range!</b></center>");
    } else {
      SendCartHead(config, CartHead::kEach);
      CatalogRecord record;
      record.field.fill(std::string(1, '0'));  // fields the catalog lacks show as 0
      ReadCatalogRecord(config, item.text(), record);
      double unit_price = LeadingNumber(record[3]);
      double net = LeadingNumber(quantity.text()) * unit_price;
      total = net + total;
      SendCartRow(item, record, quantity, unit_price, net);
      SendCartTotal(total);
      SendLine(std::string_view("<br>"));
      AppendCartLine(cart, ItemLine({item.text(), quantity.text()}));
      SendLine(std::string_view("<table width=100%>"));
      SendLine(std::string_view("<tr><td><center><b>"));
      SendLine(std::string_view("<a href=\"cartshow.exe\">VIEW CART</a><br>"));
      SendLine(std::string_view("<font size=\"-1\">View/Send/Kill/Edit current Cart contents</font>"));
      SendLine(std::string_view("</b></center></td></tr>"));
      SendLine(std::string_view("</table>"));
      SendLine(std::string_view("<hr width=75%>"));
    }
  }

  SendLine(std::string_view(" "));
  SendLine(std::string_view("<center><b><a href=\"/bazaro.htm\">Next Addition</a></b></center>"));
  SendFooter();
}

}  // namespace
}  // namespace bazaro

int main() { return bazaro::ShopMain({"CARTPLUS", bazaro::kWhitePage, "", bazaro::AddToCart}); }
