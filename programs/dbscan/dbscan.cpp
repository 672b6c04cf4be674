// dbscan: the catalog search of the shop's own pages. Lists what it finds,
// without a cart form, and logs every search that finds nothing to
// "notfound.log".
#include "programs/dbscan/dbscan.h"

#include "programs/shared/search_page.h"
#include "runtime/frame.h"

namespace bazaro {
namespace {

constexpr SearchStyle kDatabaseSearch = {
    .heading = "<center><h3>DATABASE SEARCH</h3></center>",
    .config_scope = ConfigScope::kThroughFieldNames,
    .whole_item_numbers = false,
    .next_action = "dbscan.exe",
    .next_button = "Display Next 100",
    .cart_form = false,
    .bold_next_cell = true,
    .log_not_found = true,
};

void DatabaseSearch(Context& context) { SearchPage(context, kDatabaseSearch); }

}  // namespace

const ProgramInfo kDbscanProgram = {
    .title = "DBSCAN", .page_colour = kWhitePage, .admin_email = SHOP_WEBMASTER_EMAIL, .main_procedure = DatabaseSearch,
    .max_request_body = kSearchFormLimit};

}  // namespace bazaro
