// cartfix: the cart editor. Consolidates the caller's cart, shows it, and
// offers a form that posts an item number and a signed quantity to cartplus.
#include <optional>

#include "programs/shared/cart_table.h"
#include "programs/shared/shop_main.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/catalog_records.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

void SendChangeForm() {
  for (const char* line : {
           "<br>",
           "<center><b>Enter a Positive Quantity to increase or Negative Quantity to decrease.</b></center>",
           "<form action=\"cartplus.exe\" method=\"post\">",
           "<b><font color=\"red\">Item# </font><font size=\"-1\">(not Stock#) </font></b>"
           "<input type=\"text\" name=\"field1\" value=\"\" size=16><b> Qty: </b>"
           "<input type=\"text\" name=\"field2\" value=\"\" size=4>",
           "<input type=\"submit\" value=\"Click to Change\">",
           "</form>",
       }) {
    SendLine(std::string_view(line));
  }
}

void EditCart() {
  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, SetAdminEmail);
  std::optional<CartContents> contents = ConsolidateAndReadCart(CallerStem(Cgi().REMOTE_ADDR.text()));
  if (!contents) {
    SendLine(std::string_view("<center><b>Cart file not found!</b></center>"));
  } else {
    double total = 0;
    SendLine(std::string_view("<center><h3>Shopping Cart Editor</h3></center>"));
    SendCartHead(config, CartHead::kBase);
    PriceCartLines(config, *contents, [&](const CartLine& line, const CatalogRecord& record, double unit_price,
                                         double net) {
      total = net + total;
      SendCartRow(UserText(line.item.text), record, UserText(line.quantity.text), unit_price, net);
    });
    SendCartTotal(total);
    SendChangeForm();
  }
  SendLine(std::string_view("<center><b>Press BACK key to return to previous page</b></center>"));
  SendFooter();
}

}  // namespace
}  // namespace bazaro

int main() { return bazaro::ShopMain({"CARTFIX", bazaro::kWhitePage, "", bazaro::EditCart}); }
