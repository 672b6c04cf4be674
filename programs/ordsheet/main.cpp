// ordsheet: one stored order as a page for printing. The customer's entries
// come back as a filled-in copy of the order form; the items, their prices
// and the total are shown as the order file holds them.
#include <ctime>
#include <optional>
#include <string>

#include "programs/shared/order_form_boxes.h"
#include "programs/shared/shop_main.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "runtime/user_text.h"
#include "shopdata/card_secret.h"
#include "shopdata/card_views.h"
#include "shopdata/order_file.h"
#include "shopdata/order_listing.h"
#include "shopdata/shop_files.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

// A value as the sheet's input boxes carry it: value="...", escaped.
std::string Value(const std::string& text) { return "value=\"" + UserText(text) + "\""; }

// The card number for the sheet: opened for the signed-in member of staff,
// but shown in the clear only once the view stands in the card-views log;
// when that line cannot be written, masked. A number that shows nothing
// more than its mask (empty, already masked, unreadable) is not logged.
std::string CardNumberToShow(const OrderHeader& h, const std::string& order_file) {
  std::string number = ShownCardNumber(h.number);
  if (number == kUnreadableNumber || MaskedCardNumber(number) == number) return number;
  CardView view{UtcTimestamp(std::time(nullptr)), Cgi().REMOTE_USER.text(), Cgi().REMOTE_ADDR.text(), order_file};
  return RecordCardView(view) ? number : MaskedCardNumber(number);
}

// A stored text without the blanks that pad it to its width in the file.
std::string Unpadded(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// One row of the item table from a stored item block. Every value is
// escaped: the file holds what the customer sent besides the catalog's texts.
void SendStoredItemRow(const OrderItem& block) {
  auto cell = [](const std::string& content) {
    return "<td><font size=\"-1\"><center><b>" + content + "</b></center></font></td>";
  };
  SendLine(std::string_view("<tr width=100%>"));
  SendLine("<td><font size=\"-1\" color=\"red\"><center><b>" + UserText(block.item.text) +
           "</b></center></font></td>");
  SendLine(cell(HtmlEscape(Unpadded(block.stock))));
  SendLine(cell(HtmlEscape(Unpadded(block.description))));
  SendLine(cell(HtmlEscape(block.quantity)));
  SendLine(cell("$" + HtmlEscape(block.each)));
  SendLine(cell("$" + HtmlEscape(block.net)));
  SendLine(std::string_view("</tr>"));
}

void ShowOrderSheet() {
  std::string name = OrderFileNameAsEntered(GetFormField("field1").text());
  // Only a plain name of the shop's directory is opened, matched ignoring case.
  std::optional<std::string> file;
  if (IsPlainFileName(name)) file = FindFileIgnoringCase(name);
  if (!file) {
    SendLine(std::string_view("<center><b>Cart File not found</b></center>"));
    SendFooter();
    return;
  }

  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, SetAdminEmail);
  SendLine(std::string_view("<center><h3>Shopping Cart Order</h3></center>"));
  ItemReader order(*file);
  OrderHeader h = ReadOrderHeader(order);

  SendLine(std::string_view("<form action=\"ordpost.exe\" method=\"post\">"));
  SendLine(std::string_view("<table width=100%><tr><td>"));
  SendLine("<center><b>Order: <input type=\"text\" name=\"field00\" size=20 " + Value(name) +
           "> Dated: <input type=\"text\" name=\"field01\" size=20 " + Value(h.posted) + "></b></center>");
  SendLine(std::string_view("</td></tr></table>"));
  SendLine(std::string_view("<table width=100%><td><tr>"));
  SendAddressBoxes(&h);
  if (config.CardTypeCount != 0) {
    SendLine("<b>" + std::string(OrderFormCaption("field11")));
    SendLine("<b>" + OrderFormBox("field11", &h) + "</b>");
    // The signed-in staff see the number in the clear; the file holds it sealed.
    OrderHeader shown = h;
    shown.number = CardNumberToShow(h, *file);
    SendLine("<br>" + CaptionedBoxes({"field12", "field13"}, &shown));
  }
  SendLine("<p><b>" + std::string(OrderFormCaption("field14")) + "</b>");
  SendLine(OrderFormBox("field14", &h));
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine(std::string(60, '='));
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine("<b>" + std::string(OrderFormCaption("Field15")) + ":</b><p>");
  SendLine("<b>" + UserText(h.comment) + "</b>");
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine(std::string(60, '='));
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine(std::string_view("<input type=\"hidden\" value=\"Send\"><input type=\"hidden\" value=\"Cancel\">"));
  SendLine(std::string_view("</td></tr></table>"));
  SendLine(std::string_view("</form>"));

  SendLine(std::string_view("<table border=5 width=100% bgcolor=\"C0FFFF\">"));
  SendLine(std::string_view("<tr>"));
  SendLine(std::string_view("<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>"));
  SendLine(std::string_view("<td><font size=\"-1\"><center><b>Stock No.</b></center></font></td>"));
  SendLine(std::string_view("<td><font size=\"-1\"><center><b>Description</b></center></font></td>"));
  SendLine(std::string_view("<td><font size=\"-1\"><center><b>Qty</b></center></font></td>"));
  SendLine(std::string_view("<td><font size=\"-1\"><center><b>Base$</b></center></font></td>"));
  SendLine(std::string_view("<td><font size=\"-1\"><center><b>Net</b></center></font></td>"));
  SendLine(std::string_view("</tr>"));

  // The goods and amounts the customer agreed to, as the order file holds
  // them: the catalog may have changed or been replaced since.
  OrderItem block;
  while (ReadOrderItem(order, block)) SendStoredItemRow(block);
  std::string total = ReadOrderTotal(order);
  SendLine(std::string_view("<tr>"));
  SendLine(std::string_view(
      "<td colspan=4><font size=\"=-1\"><center><b>Tax and Shipping excluded</b></center></font></td>"));
  SendLine(std::string_view("<td><font size=\"-1\"><center><b>Total</b></center></font></td>"));
  SendLine("<td><font size=\"-1\"><center><b>$" + UserText(total) + "</b></center></font></td>");
  SendLine(std::string_view("</table>"));
  order.Close();
  SendLine(std::string_view("<hr width=75%>"));
  SendFooter();
}

}  // namespace
}  // namespace bazaro

int main() {
  return bazaro::ShopMain({"ORDSHEET", bazaro::kGreenPage, SHOP_ORDERS_EMAIL, bazaro::ShowOrderSheet,
                          /*footer_by_entry=*/false, /*staff_only=*/true});
}
