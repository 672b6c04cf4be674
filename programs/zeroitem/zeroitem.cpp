// zeroitem: takes one line of the caller's cart back to nothing. Shows the
// line given by its row and appends a line with the same item and the
// opposite quantity, which the next consolidation nets out.
#include "programs/zeroitem/zeroitem.h"

#include "programs/shared/cart_table.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/item_writer.h"
#include "shopdata/money.h"
#include "shopdata/shop_config.h"
#include "text/numbers.h"

namespace bazaro {
namespace {

// The line a row names: a whole number from 1 to the number of lines.
const CartLine* LineOfRow(const UserText& row, const CartContents& contents) {
  if (!IsWholeNumberText(row.text())) return nullptr;
  double n = LeadingNumber(row.text());
  if (n < 1 || n > static_cast<double>(contents.lines.size())) return nullptr;
  return &contents.lines[static_cast<size_t>(n) - 1];
}

void ZeroCartRow(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  std::string stem = CallerStem(context.cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  // The row is read and cancelled as one step for this cart.
  CartLock lock(files, stem);
  std::optional<CartContents> read = ReadCartIfPresent(files, cart);
  if (!read) {
    page.SendLine("<center><b>Shopping Cart not found</b></center>");
  } else {
    page.SendLine("<center><h3>Shopping Cart Change</h3></center>");
    UserText row = context.GetFormField("field1");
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
      page.SendLine("<center><b>Oops! No such row in the cart!</b></center>");
    } else if (!CartMergesWith(contents.lines, cancel)) {
      // The cancelling line would take the item's total past what a cart holds.
      page.SendLine("<center><b>Oops! Quantity is out of range!</b></center>");
    } else {
      SendCartHead(page, config, CartHead::kBase);
      CatalogRecord record;
      ReadCatalogRecord(files, config, line->item.text, record);
      double unit_price = LeadingNumber(record[3]);
      double net = LeadingNumber(line->quantity.text) * unit_price;
      // Beyond a million either way the line is left alone, its table open.
      if (net >= -1000000 && net <= 1000000) {
        SendCartRow(page, UserText(line->item.text), record, UserText(line->quantity.text), unit_price, net,
                    AmountFormatNoLeadingZero);
        page.SendLine("</table>");
        page.SendLine("<br>");
        AppendCartLine(files, cart, ItemLine({cancel.item, cancel.quantity}));
        page.SendLine("<hr width=75%>");
        page.SendLine("<font color=\"red\"><center><b><blink>" + record[1] +
                 " has been set to zero quantity.</blink></b></center></font>");
        page.SendLine("<table width=100%><tr><td><center><b>");
        page.SendLine("<a href=\"cartshow.exe\">VIEW CART</a>");
        page.SendLine("</b></center></td></tr></table>");
      }
    }
  }
  page.SendLine("<hr width=75%>");
  page.SendLine("<center><b>Press BACK key to return to previous page</b></center>");
  page.SendFooter();
}

}  // namespace

const ProgramInfo kZeroitemProgram = {
    .title = "ZEROITEM", .page_colour = kWhitePage, .admin_email = "", .main_procedure = ZeroCartRow};

}  // namespace bazaro
