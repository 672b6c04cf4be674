// bazaro: the customer's catalog search. Lists the records whose stock
// number or description holds the search text, with the add-to-cart form
// under them and a button for the next 100.
#include "programs/bazaro/bazaro.h"

#include "programs/shared/search_page.h"
#include "runtime/frame.h"

namespace bazaro {
namespace {

constexpr SearchStyle kCatalogSearch = {
    .heading = "<center><h3>BAZARO SEARCH</h3></center>",
    .config_scope = ConfigScope::kAllItems,
    .whole_item_numbers = true,
    .next_action = "bazaro.exe",
    .next_button = "Display next 100",
    .cart_form = true,
    .bold_next_cell = false,
    .log_not_found = false,
};

void CatalogSearch(Context& context) { SearchPage(context, kCatalogSearch); }

}  // namespace

const ProgramInfo kBazaroProgram = {
    .title = "BAZARO", .page_colour = kWhitePage, .admin_email = SHOP_WEBMASTER_EMAIL, .main_procedure = CatalogSearch,
    .max_request_body = kSearchFormLimit};

}  // namespace bazaro
