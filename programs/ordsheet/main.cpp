// ordsheet: one stored order as a page for printing. The customer's entries
// come back as a filled-in copy of the order form; the items are priced
// again from today's catalog.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "programs/shared/cart_table.h"
#include "programs/shared/shop_main.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/card_secret.h"
#include "shopdata/catalog.h"
#include "shopdata/catalog_records.h"
#include "shopdata/money.h"
#include "text/numbers.h"
#include "shopdata/order_file.h"
#include "shopdata/order_listing.h"
#include "shopdata/shop_config.h"
#include "text/letter_case.h"

namespace bazaro {
namespace {

// The order file name from "field1": upper-cased, with ".ord" added unless
// it already holds ".ORD".
std::string SheetFileName(const std::string& field) {
  std::string name = UpperCase(field);
  if (name.find(".ORD") == std::string::npos) name += ".ord";
  return name;
}

// A value as the sheet's input boxes carry it: value="...", escaped.
std::string Value(const std::string& text) { return "value=\"" + UserText(text) + "\""; }

void ShowOrderSheet() {
  std::string name = SheetFileName(GetFormField("field1").text());
  // Only a plain name of the shop's directory is opened, matched ignoring case.
  std::optional<std::string> file;
  if (IsPlainFileName(name)) file = FindFileIgnoringCase(name);
  if (!file) {
    SendLine(std::string_view("<center><b>Cart File not found</b></center>"));
    SendFooter();
    return;
  }

  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, SetAdminEmail);
  Currency total;
  SendLine(std::string_view("<center><h3>Shopping Cart Order</h3></center>"));
  ItemReader order(*file);
  OrderHeader h = ReadOrderHeader(order);

  SendLine(std::string_view("<form action=\"ordpost.exe\" method=\"post\">"));
  SendLine(std::string_view("<table width=100%><tr><td>"));
  SendLine("<center><b>Order: <input type=\"text\" name=\"field00\" size=20 " + Value(name) +
           "> Dated: <input type=\"text\" name=\"field01\" size=20 " + Value(h.posted) + "></b></center>");
  SendLine(std::string_view("</td></tr></table>"));
  SendLine(std::string_view("<table width=100%><td><tr>"));
  SendLine("<b>Name: <input type=\"text\" name=\"field1\" size=25 " + Value(h.name) +
           "> Company: <input type=\"text\" name=\"field2\" size=25 " + Value(h.company) + "></b>");
  SendLine(std::string_view("</td></tr>"));
  SendLine(std::string_view("<tr><td>"));
  SendLine("<b>Billing Address 1: <input type=\"text\" name=\"field3\" size=40 " + Value(h.addr1) + "></b></td>");
  SendLine(std::string_view("</tr><tr><td>"));
  SendLine("<b>Billing Address 2: <input type=\"text\" name=\"field4\" size=40 " + Value(h.addr2) + "></b>");
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine("<b>City: <input type=\"text\" name=\"field5\" size=40 " + Value(h.city) +
           "> ST: <input type=\"text\" name=\"field6\" size=2 " + Value(h.state) +
           "> Zip: <input type=\"text\" name=\"field7\" size=12 " + Value(h.zip) + "></b>");
  SendLine(std::string_view("</td></tr>"));
  SendLine(std::string_view("<tr><td>"));
  SendLine("<b>Country <font size=\"-1\">(leave blank for USA) </font><input type=\"text\" name=\"field16\" size=40 " +
           Value(h.country) + "></b>");
  SendLine(std::string_view("</td></tr>"));
  SendLine(std::string_view("<tr><td>"));
  SendLine("<b>Voice Phone: <input type=\"text\" name=\"field8\" size=25 " + Value(h.phone) +
           "> Fax: <input type=\"text\" name=\"field9\" size=25 " + Value(h.fax) + "></b>");
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine("<b>Email address: <input type=\"text\" name=\"field10\" size=30 " + Value(h.email) + "></b>");
  SendLine(std::string_view("</td></tr><tr><td>"));
  if (config.CardTypeCount != 0) {
    SendLine(std::string_view("<b>If this is a credit card order enter your card type:"));
    SendLine("<b><input type=\"text\" name=\"field11\" size=20 " + Value(h.card) + "></b>");
    // The signed-in staff see the number in the clear; the file holds it sealed.
    SendLine("<br>Card #: <input type=\"text\" name=\"field12\" size=30 " + Value(ShownCardNumber(h.number)) +
             "> Expiration Date: <input type=\"text\" name=\"field13\" size=5 " + Value(h.expires) + ">");
  }
  SendLine(std::string_view("<p><b>Special Instructions: </b>"));
  SendLine("<input type=\"text\" name=\"field14\" size=40 " + Value(h.cod) + ">");
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine(std::string(60, '='));
  SendLine(std::string_view("</td></tr><tr><td>"));
  SendLine(std::string_view("<b>Enter comments or Shipping Address here:</b><p>"));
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

  // The sheet rounds the item number (3.5 fetches line 4); the records of
  // all items are read in one pass over the catalog.
  std::vector<double> lines;
  for (const ItemValue& ahead : PeekOrderItems(*file)) {
    double number = std::nearbyint(LeadingNumber(ahead.text));
    if (number >= -32768 && number <= 32767) lines.push_back(number);
  }
  CatalogRecords records(config, lines);
  ItemValue item;
  std::string quantity;
  CatalogRecord record;
  while (ReadOrderItem(order, item, quantity)) {
    records.Fetch(ToInt16(LeadingNumber(item.text)), record);
    double unit_price = LeadingNumber(record[3]);
    double net = LeadingNumber(quantity) * unit_price;
    total.Add(net);
    SendCartRow(UserText(item.text), record, UserText(quantity), unit_price, net);
  }
  SendLine(std::string_view("<tr>"));
  SendLine(std::string_view(
      "<td colspan=4><font size=\"=-1\"><center><b>Tax and Shipping excluded</b></center></font></td>"));
  SendLine(std::string_view("<td><font size=\"-1\"><center><b>Total</b></center></font></td>"));
  SendLine("<td><font size=\"-1\"><center><b>$" + AmountFormat(total) + "</b></center></font></td>");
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
