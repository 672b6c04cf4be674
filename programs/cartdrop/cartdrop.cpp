// cartdrop: deletes the caller's cart. The frame writes the page's footer.
#include "programs/cartdrop/cartdrop.h"

#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

void DropCart(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  std::string stem = CallerStem(context.cgi().REMOTE_ADDR.text());
  std::string cart = CartFileName(stem);
  {
    // Not while another request of this cart adds to it or rewrites it. A
    // cart that is not there (KILL pressed twice) is as empty as a dropped one.
    CartLock lock(files, stem);
    DeleteCartIfPresent(files, cart);
  }
  page.SendLine("<h2><center>");
  page.SendLine("Your Shopping Cart is now Empty");
  page.SendLine("</center></h2>");
  page.SendLine("<center><b>Click here for <a href=\"" + config.HomePageUrl + "\">Home Page</a></b></center>");
}

}  // namespace

const ProgramInfo kCartdropProgram = {
    .title = "CARTDROP", .page_colour = kWhitePage, .admin_email = "", .main_procedure = DropCart,
    .footer_by_entry = true};

}  // namespace bazaro
