// cartshow: consolidates the caller's cart and shows all of it with a total
// and the commands to add, send, kill or edit it.
#include "programs/cartshow/cartshow.h"

#include <optional>

#include "programs/shared/cart_table.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/catalog_records.h"
#include "shopdata/money.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

// Sends the four commands as one table row: add, send (the order form), kill and edit, each a link
// with a small caption.
void SendCommandBar(Page& page) {
  for (const char* line : {
           "<table width=100%>",
           "<tr>",
           "<td><center><b>",
           "<a href=\"/bazaro.htm\">ADD</a><br>",
           "<font size=\"-1\">Add to Cart</font>",
           "</b></center></td>",
           "<td><center><b>",
           "<a href=\"cartform.exe\">SEND</a><br>",
           "<font size=\"-1\">Shipment data entry</font>",
           "</b></center></td>",
           "<td><center><b>",
           "<a href=\"cartdrop.exe\">KILL</a><br>",
           "<font size=\"-1\">Deletes ENTIRE order</font>",
           "</b></center></td>",
           "<td><center><b>",
           "<a href=\"cartfix.exe\">EDIT</a><br>",
           "<font size=\"-1\">Change quantity or delete</font>",
           "</b></center></td></tr></table>",
       }) {
    page.SendLine(line);
  }
}

void ShowCart(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  // Returns nothing when the caller has no cart. A cart netted to nothing still returns contents,
  // just with no lines, so it takes the table branch.
  std::optional<CartContents> contents = ConsolidateAndReadCart(files, CallerStem(context.cgi().REMOTE_ADDR.text()));
  if (!contents) {
    page.SendLine("<center><b>Your Cart is Empty</b></center>");
  } else {
    // Nets are summed here in ten-thousandths rather than as real numbers, so the total can differ
    // from a rounded sum of doubles.
    Currency total;
    page.SendLine("<center><h3>Your Shopping Cart Contents</h3></center>");
    SendCartHead(page, config, CartHead::kEach);
    // Called once per cart line, in cart order, with that line's record, unit price and net. A
    // line beyond the catalog ends the page with an error after the earlier rows were sent.
    PriceCartLines(files, config, *contents, [&](const CartLine& line, const CatalogRecord& record, double unit_price,
                                         double net) {
      total.Add(net);
      SendCartRow(page, UserText(line.item.text), record, UserText(line.quantity.text), unit_price, net);
    });
    SendCartTotal(page, total);
    // The command bar follows only a shown cart; an empty cart gets just its message.
    SendCommandBar(page);
  }
  // Both branches end with the rule, the back hint and the footer.
  page.SendLine("<hr width=75%>");
  page.SendLine("<center><b>Press BACK key to return to previous page</b></center>");
  page.SendFooter();
}

}  // namespace

const ProgramInfo kCartshowProgram = {
    .title = "CARTSHOW", .page_colour = kWhitePage, .admin_email = "", .main_procedure = ShowCart};

}  // namespace bazaro
