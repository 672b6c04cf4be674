// cartplus: adds a line to the caller's cart (an item number and a signed
// quantity, posted from the search results or the cart editor) and shows it
// as a one-row cart table with its price.
#include "programs/cartplus/cartplus.h"

#include "programs/shared/cart_table.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/item_writer.h"
#include "shopdata/shop_config.h"
#include "text/numbers.h"

namespace bazaro {
namespace {

// Whether the cart, with this line added, can still be consolidated and so
// shown; a cart that cannot be is left without the line.
bool CartTakes(FileSystem& files, const std::string& cart, const std::string& item, const std::string& quantity) {
  CartLine added;
  added.item.text = item;
  added.quantity.text = quantity;
  std::optional<CartContents> contents = ReadCartIfPresent(files, cart);
  return CartMergesWith(contents ? contents->lines : std::vector<CartLine>(), added);
}

// The longest item number or quantity a cart line takes, blanks included.
constexpr size_t kMaxCartNumber = 32;

// Only whole numbers of a sensible length reach the cart: anything else
// would leave a cart that can no longer be consolidated, or let one request
// fill the cart (and later the order) with blanks.
bool IsCartNumber(const UserText& value) {
  return value.size() <= kMaxCartNumber && IsWholeNumberText(value.text());
}

void SendRefusal(Page& page, std::string_view message) {
  page.SendLine(message);
  page.SendLine("<center><b>Try again!</b></center>");
}

void AddToCart(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  std::string stem = CallerStem(context.cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  double total = 0;
  page.SendLine("<center><h3>Shopping Cart Addition</h3></center>");
  UserText item = context.GetFormField("field1");
  UserText quantity = context.GetFormField("field2");

  if (item.empty()) {
    SendRefusal(page, "<center><b>Oops! Item# is blank!</b></center>");
  } else if (quantity.empty()) {
    SendRefusal(page, "<center><b>Oops! Quantity is blank</b></center>");
  } else if (!IsCartNumber(item)) {
    SendRefusal(page, "<center><b>Oops! Item# is not a number!</b></center>");
  } else if (!IsCartNumber(quantity)) {
    SendRefusal(page, "<center><b>Oops! Quantity is not a number</b></center>");
  } else {
    if (LeadingNumber(quantity.text()) > 9999) quantity = UserText("9999");
    // The check and the append are one step for this cart.
    CartLock lock(files, stem);
    double item_number = LeadingNumber(item.text());
    if (item_number < -32768 || item_number > 32767) {
      SendRefusal(page, "<center><b>Oops! Item# is out of range!</b></center>");
    } else if (!CartTakes(files, cart, item.text(), quantity.text())) {
      SendRefusal(page, "<center><b>Oops! Quantity is out of range!</b></center>");
    } else {
      SendCartHead(page, config, CartHead::kEach);
      CatalogRecord record;
      record.field.fill(std::string(1, '0'));  // fields the catalog lacks show as 0
      ReadCatalogRecord(files, config, item.text(), record);
      double unit_price = LeadingNumber(record[3]);
      double net = LeadingNumber(quantity.text()) * unit_price;
      total = net + total;
      SendCartRow(page, item, record, quantity, unit_price, net);
      SendCartTotal(page, total);
      page.SendLine("<br>");
      AppendCartLine(files, cart, ItemLine({item.text(), quantity.text()}));
      page.SendLine("<table width=100%>");
      page.SendLine("<tr><td><center><b>");
      page.SendLine("<a href=\"cartshow.exe\">VIEW CART</a><br>");
      page.SendLine("<font size=\"-1\">View/Send/Kill/Edit current Cart contents</font>");
      page.SendLine("</b></center></td></tr>");
      page.SendLine("</table>");
      page.SendLine("<hr width=75%>");
    }
  }

  page.SendLine(" ");
  page.SendLine("<center><b><a href=\"/bazaro.htm\">Next Addition</a></b></center>");
  page.SendFooter();
}

}  // namespace

const ProgramInfo kCartplusProgram = {
    .title = "CARTPLUS", .page_colour = kWhitePage, .admin_email = "", .main_procedure = AddToCart};

}  // namespace bazaro
