// cartfix: the cart editor. Consolidates the caller's cart, shows it, and
// offers a form that posts an item number and a signed quantity to cartplus.
#include "programs/cartfix/cartfix.h"

#include <optional>

#include "programs/shared/cart_table.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/catalog_records.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

// Posts field1 as the item number and field2 as the signed quantity to cartplus. The text-box line
// is one string joined from three literals, so it goes out as a single page line.
void SendChangeForm(Page& page) {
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
    page.SendLine(line);
  }
}

// The configuration is read first, so a missing bazaro.ini ends the run with the error page before
// the cart is consolidated. ConsolidateAndReadCart gives no value when the caller has no cart
// file. An empty cart still gets the head, a $0.00 total and the form.
void EditCart(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  std::optional<CartContents> contents = ConsolidateAndReadCart(files, CallerStem(context.cgi().REMOTE_ADDR.text()));
  if (!contents) {
    page.SendLine("<center><b>Cart file not found!</b></center>");
  } else {
    double total = 0;
    page.SendLine("<center><h3>Shopping Cart Editor</h3></center>");
    SendCartHead(page, config, CartHead::kBase);
    // The total is a plain double, so nets that each show as $0.00 can still add up to $0.01, for
    // example 0.00494 + 0.00004.
    PriceCartLines(files, config, *contents, [&](const CartLine& line, const CatalogRecord& record, double unit_price,
                                         double net) {
      total = net + total;
      SendCartRow(page, UserText(line.item.text), record, UserText(line.quantity.text), unit_price, net);
    });
    SendCartTotal(page, total);
    SendChangeForm(page);
  }
  // Sent in both branches, so the found and not-found pages end alike.
  page.SendLine("<center><b>Press BACK key to return to previous page</b></center>");
  page.SendFooter();
}

}  // namespace

// The empty contact is the one in force until ReadShopConfig fills context.admin_email from the
// configuration.
const ProgramInfo kCartfixProgram = {
    .title = "CARTFIX", .page_colour = kWhitePage, .admin_email = "", .main_procedure = EditCart};

}  // namespace bazaro
