// cartdrop: deletes the caller's cart. The frame writes the page's footer.
#include <unistd.h>

#include <cerrno>

#include "runtime/frame.h"
#include "runtime/response.h"
#include "runtime/shop_error.h"
#include "shopdata/caller.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

void DropCart() {
  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, true);
  std::string stem = CallerStem();
  std::string cart = stem + ".txt";
  {
    // Not while another request of this cart adds to it or rewrites it.
    CartLock lock(stem);
    if (unlink(cart.c_str()) != 0) RaiseFileError(errno, cart);  // no cart: file-not-found
  }
  SendLine(std::string_view("<h2><center>"));
  SendLine(std::string_view("Your Shopping Cart is now Empty"));
  SendLine(std::string_view("</center></h2>"));
  SendLine("<center><b>Click here for <a href=\"" + config.HomePageUrl + "\">Home Page</a></b></center>");
}

}  // namespace
}  // namespace bazaro

int main() {
  return bazaro::CgiMain({"CARTDROP", bazaro::kWhitePage, "", bazaro::DropCart, /*footer_by_entry=*/true});
}
