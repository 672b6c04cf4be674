// ordpost: places an order from the order form. The card number passes the
// mod-10 check (failures are counted per caller, and the third deletes the
// cart), a card number needs an expiry date, and then the customer's entries
// and the cart's items, as the cart page shows them, are stored as a new
// order file, the cart is deleted and the customer gets the order number.
// A cart with nothing in it stores nothing.
#include "programs/ordpost/ordpost.h"

#include <optional>
#include <string>
#include <vector>

#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/card_attempts.h"
#include "shopdata/card_check.h"
#include "shopdata/card_secret.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/catalog_records.h"
#include "shopdata/money.h"
#include "shopdata/order_file.h"
#include "shopdata/order_placing.h"
#include "shopdata/shop_config.h"
#include "text/numbers.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The form's values in the order of the order file's header; the card
// number sealed.
OrderHeader FormValues(Context& context) {
  return OrderHeaderFromForm(
      context.files, [&](std::string_view field) { return context.GetFormField(field).text(); }, context.charset);
}

// One item block per line of the consolidated cart, priced from the
// catalog. A total of 0 or below (a catalog price of 0 or below) is no
// order: it raises an error naming it, and nothing is stored.
std::vector<OrderItem> CollectItems(FileSystem& files, const ShopConfig& config, const CartContents& contents,
                                    Currency& total) {
  std::vector<OrderItem> items;
  items.reserve(contents.lines.size());
  PriceCartLines(files, config, contents,
                 [&](const CartLine& line, const CatalogRecord& record, double unit_price, double net) {
                   total.Add(net);
                   items.push_back(MakeOrderItem(line.item, line.quantity.text, record, unit_price, net));
                 });
  if (total.ten_thousandths() <= 0) {
    throw ShopError(kInvalidArgument, "Order total " + AmountFormat(total) + " is not above 0 (catalog prices).");
  }
  return items;
}

void SendThankYou(Page& page, const ShopConfig& config, const std::string& order_number) {
  page.SendLine("<center><h3>THANK YOU for your order!</h3></center>");
  page.SendLine("");
  page.SendLine("<center><b><font color=\"red\">Your order number is: " + UserText(order_number) +
           "</font></b></center><br>");
  page.SendLine(
      "<center><b>Please record this number and use it to check the status of your order.</b></center><br>");
  page.SendLine("<center><b>");
  page.SendLine("Sales Tax and Shipping Charges may apply.<p>");
  page.SendLine("If you have any questions please email us at: <a href=\"mailto:" + config.AdminEmail + "\" > " +
           config.AdminEmail + "</a>");
  page.SendLine("</b></center>");
  page.SendLine("<hr width=75%>");
}

void PlaceOrder(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kThroughFieldNames, &context.admin_email);
  std::string stem = CallerStem(context.cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  std::string order_number = NextOrderFileName(files, stem);

  // From the test for the cart to its deletion the cart is the caller's
  // alone: a form sent twice stores one order, the second finds no cart.
  CartLock lock(files, stem);
  // The order holds what the cart page shows: the lines of one item summed
  // (a line added after the order form was opened joins its item), items at
  // 0 or below left out. The cart file itself is not rewritten.
  std::optional<CartContents> contents = ReadCartIfPresent(files, cart);
  if (contents) contents = ConsolidatedContents(*contents);
  if (!contents || contents->lines.empty()) {
    page.SendLine("<center><b>Your Cart is Empty</b></center>");
  } else {
    std::string card_number = context.GetFormField("field12").text();
    if (!CheckCardNumber(card_number)) {
      double attempts = RecordCardAttempt(files, stem);
      if (attempts >= MaxCardAttempts) {
        DeleteCart(files, cart);
        DeleteCardAttemptFile(files, stem);
        page.SendLine("<center><b>Too many tries! All data deleted!</b></center>");
        page.SendLine("<center><b><font color=\"red\">You are calling from " + context.cgi().REMOTE_ADDR +
                 "</font></b></center>");
      } else {
        page.SendLine("<center><b>" + UserText(MaskedCardNumber(card_number)) +
                 " is a bad Credit Card Number.</b></center>");
        page.SendLine("<center><b>This is attempt #" + SignedText(attempts) + "</b></center>");
        page.SendLine("<center><b>Click here to <a href=\"cartform.exe\">Re-Enter</a></b></center>");
      }
    } else if (context.GetFormField("field13").size() < 4 && card_number.size() > 6) {
      page.SendLine("<center><b>Please supply your card's expiration date!</b></center>");
      page.SendLine("<center><b>Press the BACK key of your browser to re-enter.</b></center>");
    } else {
      Currency total;
      std::vector<OrderItem> items = CollectItems(files, config, *contents, total);
      // A key rotation waits for an order with a card number, from sealing
      // the number to storing the order, before it looks for the orders to
      // seal anew.
      std::optional<CardKeyInUse> key_in_use;
      if (!card_number.empty()) key_in_use.emplace(files);
      std::string stored = WriteOrderFile(files, stem, order_number, FormValues(context), items, total);
      // The order is on the disk: whatever happens now, the customer is
      // thanked. The cart cannot be missing under the lock; an undeletable
      // one stays.
      ForgetCartAfterOrder(files, stem);
      SendThankYou(page, config, stored);
    }
  }
  page.SendLine("<center><b>Click here for <a href=\"" + config.HomePageUrl + "\">Home Page</a></b></center>");
  page.SendFooter();
}

// An order form is a few hundred bytes; a body far beyond that is refused
// before it is read.
constexpr int32_t kOrderFormLimit = 32768;

}  // namespace

const ProgramInfo kOrdpostProgram = {
    .title = "ORDPOST", .page_colour = kWhitePage, .admin_email = "", .main_procedure = PlaceOrder,
    .max_request_body = kOrderFormLimit};

}  // namespace bazaro
