// ordsheet: one stored order as a page for printing. The customer's entries
// come back as a filled-in copy of the order form; the items, their prices
// and the total are shown as the order file holds them.
#include "programs/ordsheet/ordsheet.h"

#include <ctime>
#include <optional>
#include <string>

#include "programs/shared/order_form_boxes.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "runtime/user_text.h"
#include "shopdata/card_secret.h"
#include "shopdata/card_views.h"
#include "shopdata/order_file.h"
#include "shopdata/order_listing.h"
#include "shopdata/shop_config.h"
#include "shopdata/shop_files.h"

namespace bazaro {
namespace {

// A value as the sheet's input boxes carry it: value="...", escaped.
std::string Value(const std::string& text) { return "value=\"" + UserText(text) + "\""; }

// The card number for the sheet: opened for the signed-in member of staff,
// but shown in the clear only once the view stands in the card-views log;
// when that line cannot be written, masked. A number that shows nothing
// more than its mask (empty, already masked, unreadable) is not logged.
std::string CardNumberToShow(Context& context, const OrderHeader& h, const std::string& order_file) {
  FileSystem& files = context.files;
  std::string number = ShownCardNumber(files, h.number);
  if (number == kUnreadableNumber || MaskedCardNumber(number) == number) return number;
  CardView view{UtcTimestamp(files.Now()), context.cgi().REMOTE_USER.text(), context.cgi().REMOTE_ADDR.text(),
                order_file};
  return RecordCardView(files, view) ? number : MaskedCardNumber(number);
}

// A stored text without the blanks that pad it to its width in the file.
std::string Unpadded(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// One row of the item table from a stored item block. Every value is
// escaped: the file holds what the customer sent besides the catalog's texts.
void SendStoredItemRow(Page& page, const OrderItem& block) {
  auto cell = [](const std::string& content) {
    return "<td><font size=\"-1\"><center><b>" + content + "</b></center></font></td>";
  };
  page.SendLine("<tr width=100%>");
  page.SendLine("<td><font size=\"-1\" color=\"red\"><center><b>" + UserText(block.item.text) +
           "</b></center></font></td>");
  page.SendLine(cell(HtmlEscape(Unpadded(block.stock))));
  page.SendLine(cell(HtmlEscape(Unpadded(block.description))));
  page.SendLine(cell(HtmlEscape(block.quantity)));
  page.SendLine(cell("$" + HtmlEscape(block.each)));
  page.SendLine(cell("$" + HtmlEscape(block.net)));
  page.SendLine("</tr>");
}

void ShowOrderSheet(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  std::string name = OrderFileNameAsEntered(context.GetFormField("field1").text());
  // Only a plain name of the shop's directory is opened, matched ignoring case.
  std::optional<std::string> file;
  if (IsPlainFileName(name)) file = FindFileIgnoringCase(files, name);
  if (!file) {
    page.SendLine("<center><b>Cart File not found</b></center>");
    page.SendFooter();
    return;
  }

  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  page.SendLine("<center><h3>Shopping Cart Order</h3></center>");
  ItemReader order(files, *file);
  OrderHeader h = ReadOrderHeader(order);

  page.SendLine("<form action=\"ordpost.exe\" method=\"post\">");
  page.SendLine("<table width=100%><tr><td>");
  page.SendLine("<center><b>Order: <input type=\"text\" name=\"field00\" size=20 " + Value(name) +
           "> Dated: <input type=\"text\" name=\"field01\" size=20 " + Value(h.posted) + "></b></center>");
  page.SendLine("</td></tr></table>");
  page.SendLine("<table width=100%><td><tr>");
  SendAddressBoxes(page, &h);
  if (config.CardTypeCount != 0) {
    page.SendLine("<b>" + std::string(OrderFormCaption("field11")));
    page.SendLine("<b>" + OrderFormBox("field11", &h) + "</b>");
    // The signed-in staff see the number in the clear; the file holds it sealed.
    OrderHeader shown = h;
    shown.number = CardNumberToShow(context, h, *file);
    page.SendLine("<br>" + CaptionedBoxes({"field12", "field13"}, &shown));
  }
  page.SendLine("<p><b>" + std::string(OrderFormCaption("field14")) + "</b>");
  page.SendLine(OrderFormBox("field14", &h));
  page.SendLine("</td></tr><tr><td>");
  page.SendLine(std::string(60, '='));
  page.SendLine("</td></tr><tr><td>");
  page.SendLine("<b>" + std::string(OrderFormCaption("Field15")) + ":</b><p>");
  page.SendLine("<b>" + UserText(h.comment) + "</b>");
  page.SendLine("</td></tr><tr><td>");
  page.SendLine(std::string(60, '='));
  page.SendLine("</td></tr><tr><td>");
  page.SendLine("<input type=\"hidden\" value=\"Send\"><input type=\"hidden\" value=\"Cancel\">");
  page.SendLine("</td></tr></table>");
  page.SendLine("</form>");

  page.SendLine("<table border=5 width=100% bgcolor=\"C0FFFF\">");
  page.SendLine("<tr>");
  page.SendLine("<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>");
  page.SendLine("<td><font size=\"-1\"><center><b>Stock No.</b></center></font></td>");
  page.SendLine("<td><font size=\"-1\"><center><b>Description</b></center></font></td>");
  page.SendLine("<td><font size=\"-1\"><center><b>Qty</b></center></font></td>");
  page.SendLine("<td><font size=\"-1\"><center><b>Base$</b></center></font></td>");
  page.SendLine("<td><font size=\"-1\"><center><b>Net</b></center></font></td>");
  page.SendLine("</tr>");

  // The goods and amounts the customer agreed to, as the order file holds
  // them: the catalog may have changed or been replaced since.
  OrderItem block;
  while (ReadOrderItem(order, block)) SendStoredItemRow(page, block);
  std::string total = ReadOrderTotal(order);
  page.SendLine("<tr>");
  page.SendLine(
      "<td colspan=4><font size=\"=-1\"><center><b>Tax and Shipping excluded</b></center></font></td>");
  page.SendLine("<td><font size=\"-1\"><center><b>Total</b></center></font></td>");
  page.SendLine("<td><font size=\"-1\"><center><b>$" + UserText(total) + "</b></center></font></td>");
  page.SendLine("</table>");
  order.Close();
  page.SendLine("<hr width=75%>");
  page.SendFooter();
}

}  // namespace

const ProgramInfo kOrdsheetProgram = {
    .title = "ORDSHEET", .page_colour = kGreenPage, .admin_email = SHOP_ORDERS_EMAIL, .main_procedure = ShowOrderSheet,
    .staff_only = true};

}  // namespace bazaro
