// cartform: the checkout page. The caller's cart once more as the final
// contents with prices and total, then the order form that posts to ordpost.
// A caller who has reached the card-attempt limit loses the cart here.
#include "programs/cartform/cartform.h"

#include <optional>
#include <string>
#include <vector>

#include "programs/shared/cart_table.h"
#include "programs/shared/order_form_boxes.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/card_attempts.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/catalog_records.h"
#include "shopdata/money.h"
#include "shopdata/order_file.h"
#include "shopdata/shop_config.h"
#include "text/numbers.h"

namespace bazaro {
namespace {

// The cart table. The closing "</tr>" of the head and of each row is the
// one that opens the next pass over the cart lines.
void SendFinalCart(Page& page, FileSystem& files, const ShopConfig& config, const CartContents& contents) {
  page.SendLine("<center><h3>Final Shopping Cart Contents</h3></center>");
  SendCartHead(page, config, CartHead::kBase);
  Currency total;
  PriceCartLines(files, config, contents,
                 [&](const CartLine& line, const CatalogRecord& record, double unit_price, double net) {
                   total.Add(net);
                   SendCartRow(page, UserText(line.item.text), record, UserText(line.quantity.text), unit_price,
                               net);
                 });
  SendCartTotal(page, total);
}

void SendNotes(Page& page, const ShopConfig& config) {
  page.SendLine("<hr width=75%>");
  page.SendLine("<center><b>Please fill in the following short form.</b></center>");
  page.SendLine("<center><b>You MUST include either a phone number or email address</b></center>");
  page.SendLine("<center><b>so a representative may contact you to confirm your order</b></center>");
  page.SendLine(
      "<center><b>and advise what (if any) tax and shipping charges are applicable.</b></center>");
  page.SendLine(
      "<center><b>If you include an email address you'll be able to check the status of your order.</b></center>");
  page.SendLine("<center><b>--------------------</b></center>");
  if (config.FaxNumber != "0-000-000-0000") {  // the shop's way of saying it has no fax
    page.SendLine("<center><b>If you prefer - just PRINT this form and fax it to us at \"" + config.FaxNumber +
             "\"</b></center>");
  }
}

void SendOrderEntryForm(Page& page, const ShopConfig& config) {
  page.SendLine("<form action=\"ordpost.exe\" method=\"post\">");
  page.SendLine("<table width=100%><tr><td>");
  SendAddressBoxes(page, nullptr);
  if (config.CardTypeCount != 0) {
    page.SendLine("<b>" + std::string(OrderFormCaption("field11")));
    page.SendLine("<SELECT NAME=\"field11\" >");
    for (int i = 1; i <= config.CardTypeCount; ++i) page.SendLine("<option>" + config.CardTypes[i]);
    page.SendLine("</SELECT>");
    page.SendLine("<br>" + CaptionedBoxes({"field12", "field13"}, nullptr));
  }
  page.SendLine("<p><b>" + std::string(OrderFormCaption("field14")) + "</b>");
  page.SendLine("<SELECT NAME=\"field14\" >");
  page.SendLine("<option>" + std::string(27, ' '));
  page.SendLine("<option> Contact me before shipping");
  page.SendLine("<option> Please ship C.O.D. via UPS");
  page.SendLine("<option> Local ... Prepare for Pickup");
  page.SendLine("</SELECT>");
  page.SendLine("</td></tr>");
  page.SendLine("<tr><td>");
  const OrderHeaderField& comment = OrderFormField("Field15");
  page.SendLine("<b>" + std::string(comment.caption) + ".</b><br>");
  page.SendLine("<TEXTAREA NAME=\"" + std::string(comment.form_field) + "\" COLS=\"" + std::to_string(comment.size) +
                "\" ROWS=\"8\" WRAP=VIRTUAL></TEXTAREA><br>");
  page.SendLine("</td></tr>");
  page.SendLine("<tr><td>");
  page.SendLine("<input type=\"submit\" value=\"Send Order\"><input type=\"reset\" value=\"Cancel this NOW!\">");
  page.SendLine("</td></tr></table>");
  page.SendLine("</form>");
}

void ShowOrderForm(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  std::string stem = CallerStem(context.cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  std::optional<CartContents> contents;
  {
    // Tidying the cart, the card-attempt rule and reading the cart happen
    // under the caller's cart lock: no addition or order runs in between.
    CartLock lock(files, stem);
    contents = ConsolidateCartLocked(files, cart);
    if (CountCardAttempts(files, stem).value_or(0) >= MaxCardAttempts) {
      DeleteCardAttemptFile(files, stem);
      DeleteCart(files, cart);
      contents.reset();
    }
  }
  if (contents) {
    SendFinalCart(page, files, config, *contents);
    SendNotes(page, config);
    SendOrderEntryForm(page, config);
  } else {
    page.SendLine("<center><b>Cart File not found</b></center>");
  }
  page.SendLine("<center><b>Press BACK key to return to previous page</b></center>");
  page.SendFooter();
}

}  // namespace

const ProgramInfo kCartformProgram = {
    .title = "CARTFORM", .page_colour = kWhitePage, .admin_email = "", .main_procedure = ShowOrderForm};

}  // namespace bazaro
