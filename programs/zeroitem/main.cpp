// zeroitem: takes one line of the caller's cart back to nothing. Shows the
// line given by its row and appends a line with the same item and the
// opposite quantity, which the next consolidation nets out.
#include "programs/shared/cart_table.h"
#include "programs/shared/shop_main.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/item_writer.h"
#include "shopdata/money.h"
#include "text/numbers.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

// The line a row names: a whole number from 1 to the number of lines.
const CartLine* LineOfRow(const UserText& row, const CartContents& contents) {
  if (!IsWholeNumberText(row.text())) return nullptr;
  double n = LeadingNumber(row.text());
  if (n < 1 || n > static_cast<double>(contents.lines.size())) return nullptr;
  return &contents.lines[static_cast<size_t>(n) - 1];
}

void ZeroCartRow() {
  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, SetAdminEmail);
  std::string stem = CallerStem(Cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  // The row is read and cancelled as one step for this cart.
  CartLock lock(stem);
  std::optional<CartContents> read = ReadCartIfPresent(cart);
  if (!read) {
    SendLine(std::string_view("<center><b>Shopping Cart not found</b></center>"));
  } else {
    SendLine(std::string_view("<center><h3>Shopping Cart Change</h3></center>"));
    UserText row = GetFormField("field1");
    const CartContents& contents = *read;
    const CartLine* line = LineOfRow(row, contents);
    CartLine cancel;
    if (line) {
      cancel.item = line->item;
      cancel.quantity.is_number = true;
      cancel.quantity.number = -LeadingNumber(line->quantity.text);
      cancel.quantity.text = NumberText(cancel.quantity.number);
    }
    if (!line) {
      SendLine(std::string_view("<center><b>Oops! No such row in the cart!</b></center>"));
    } else if (!CartMergesWith(contents.lines, cancel)) {
      // The cancelling line would take the item's total past what a cart holds.
      SendLine(std::string_view("<center><b>Oops! Quantity is out of range!</b></center>"));
    } else {
      SendCartHead(config, CartHead::kBase);
      CatalogRecord record;
      ReadCatalogRecord(config, line->item.text, record);
      double unit_price = LeadingNumber(record[3]);
      double net = LeadingNumber(line->quantity.text) * unit_price;
      // Beyond a million either way the line is left alone, its table open.
      if (net >= -1000000 && net <= 1000000) {
        SendCartRow(UserText(line->item.text), record, UserText(line->quantity.text), unit_price, net,
                    AmountFormatNoLeadingZero);
        SendLine(std::string_view("</table>"));
        SendLine(std::string_view("<br>"));
        AppendCartLine(cart, ItemLine({cancel.item, cancel.quantity}));
        SendLine(std::string_view("<hr width=75%>"));
        SendLine("<font color=\"red\"><center><b><blink>" + record[1] +
                 " has been set to zero quantity.</blink></b></center></font>");
        SendLine(std::string_view("<table width=100%><tr><td><center><b>"));
        SendLine(std::string_view("<a href=\"cartshow.exe\">VIEW CART</a>"));
        SendLine(std::string_view("</b></center></td></tr></table>"));
      }
    }
  }
  SendLine(std::string_view("<hr width=75%>"));
  SendLine(std::string_view("<center><b>Press BACK key to return to previous page</b></center>"));
  SendFooter();
}

}  // namespace
}  // namespace bazaro

int main() { return bazaro::ShopMain({"ZEROITEM", bazaro::kWhitePage, "", bazaro::ZeroCartRow}); }
