// cartform: the checkout page. The caller's cart once more as the final
// contents with prices and total, then the order form that posts to ordpost.
// A caller who has reached the card-attempt limit loses the cart here.
#include <optional>
#include <string>
#include <vector>

#include "programs/shared/cart_table.h"
#include "programs/shared/order_form_boxes.h"
#include "programs/shared/shop_main.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/card_attempts.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/catalog_records.h"
#include "shopdata/money.h"
#include "shopdata/order_file.h"
#include "text/numbers.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

// The cart table. The closing "</tr>" of the head and of each row is the
// one that opens the next pass over the cart lines.
void SendFinalCart(const ShopConfig& config, const CartContents& contents) {
  SendLine(std::string_view("<center><h3>Final Shopping Cart Contents</h3></center>"));
  SendCartHead(config, CartHead::kBase);
  Currency total;
  PriceCartLines(config, contents, [&](const CartLine& line, const CatalogRecord& record, double unit_price,
                                       double net) {
    total.Add(net);
    SendCartRow(UserText(line.item.text), record, UserText(line.quantity.text), unit_price, net);
  });
  SendCartTotal(total);
}

void SendNotes(const ShopConfig& config) {
  SendLine(std::string_view("<hr width=75%>"));
  SendLine(std::string_view("<center><b>Please fill in the following short form.</b></center>"));
  SendLine(std::string_view("<center><b>You MUST include either a phone number or email address</b></center>"));
  SendLine(std::string_view("<center><b>so a representative may contact you to confirm your order</b></center>"));
  SendLine(std::string_view(
      "<center><b>and advise what (if any) tax and shipping charges are applicable.</b></center>"));
  SendLine(std::string_view(
      "<center><b>If you include an email address you'll be able to check the status of your order.</b></center>"));
  SendLine(std::string_view("<center><b>--------------------</b></center>"));
  if (config.FaxNumber != "0-000-000-0000") {  // the shop's way of saying it has no fax
    SendLine("<center><b>If you prefer - just PRINT this form and fax it to us at \"" + config.FaxNumber +
             "\"</b></center>");
  }
}

void SendOrderEntryForm(const ShopConfig& config) {
  SendLine(std::string_view("<form action=\"ordpost.exe\" method=\"post\">"));
  SendLine(std::string_view("<table width=100%><tr><td>"));
  SendAddressBoxes(nullptr);
  if (config.CardTypeCount != 0) {
    SendLine("<b>" + std::string(OrderFormCaption("field11")));
    SendLine(std::string_view("<SELECT NAME=\"field11\" >"));
    for (int i = 1; i <= config.CardTypeCount; ++i) SendLine("<option>" + config.CardTypes[i]);
    SendLine(std::string_view("</SELECT>"));
    SendLine("<br>" + CaptionedBoxes({"field12", "field13"}, nullptr));
  }
  SendLine("<p><b>" + std::string(OrderFormCaption("field14")) + "</b>");
  SendLine(std::string_view("<SELECT NAME=\"field14\" >"));
  SendLine("<option>" + std::string(27, ' '));
  SendLine(std::string_view("<option> Contact me before shipping"));
  SendLine(std::string_view("<option> Please ship C.O.D. via UPS"));
  SendLine(std::string_view("<option> Local ... Prepare for Pickup"));
  SendLine(std::string_view("</SELECT>"));
  SendLine(std::string_view("</td></tr>"));
  SendLine(std::string_view("<tr><td>"));
  const OrderHeaderField& comment = OrderFormField("Field15");
  SendLine("<b>" + std::string(comment.caption) + ".</b><br>");
  SendLine("<TEXTAREA NAME=\"" + std::string(comment.form_field) + "\" COLS=\"" + std::to_string(comment.size) +
           "\" ROWS=\"8\" WRAP=VIRTUAL></TEXTAREA><br>");
  SendLine(std::string_view("</td></tr>"));
  SendLine(std::string_view("<tr><td>"));
  SendLine(std::string_view("<input type=\"submit\" value=\"Send Order\"><input type=\"reset\" value=\"Cancel this NOW!\">"));
  SendLine(std::string_view("</td></tr></table>"));
  SendLine(std::string_view("</form>"));
}

void ShowOrderForm() {
  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, SetAdminEmail);
  std::string stem = CallerStem(Cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  std::optional<CartContents> contents;
  {
    // Tidying the cart, the card-attempt rule and reading the cart happen
    // under the caller's cart lock: no addition or order runs in between.
    CartLock lock(stem);
    contents = ConsolidateCartLocked(cart);
    if (CountCardAttempts(stem).value_or(0) >= MaxCardAttempts) {
      DeleteCardAttemptFile(stem);
      DeleteCart(cart);
      contents.reset();
    }
  }
  if (contents) {
    SendFinalCart(config, *contents);
    SendNotes(config);
    SendOrderEntryForm(config);
  } else {
    SendLine(std::string_view("<center><b>Cart File not found</b></center>"));
  }
  SendLine(std::string_view("<center><b>Press BACK key to return to previous page</b></center>"));
  SendFooter();
}

}  // namespace
}  // namespace bazaro

int main() { return bazaro::ShopMain({"CARTFORM", bazaro::kWhitePage, "", bazaro::ShowOrderForm}); }
