// The catalog search page that bazaro and dbscan share: the search text
// against fields 1 and 2 of every record, a table of at most 99 rows per
// page, and a form that posts the search back for the next page. The two
// programs differ only in what SearchStyle holds.
#ifndef BAZARO_PROGRAMS_SHARED_SEARCH_PAGE_H_
#define BAZARO_PROGRAMS_SHARED_SEARCH_PAGE_H_

#include <cstdint>
#include <string_view>

#include "runtime/frame.h"
#include "shopdata/shop_config.h"

namespace bazaro {

// A search form is a few hundred bytes. A longer body is refused unread
// (the request-too-large page, 413): the no-match page repeats the search
// text escaped, and a page several times the body's size would keep the
// program waiting on a client that does not read it.
inline constexpr int32_t kSearchFormLimit = 16384;

struct SearchStyle {
  std::string_view heading;       // the page's first line
  ConfigScope config_scope;       // how much of bazaro.ini the page reads
  bool whole_item_numbers;        // a 16-bit item counter (else floating)
  std::string_view next_action;   // where the next-page form posts
  std::string_view next_button;   // the next-page button's text
  bool cart_form;                 // the add-to-cart form under the results
  bool bold_next_cell;            // the next-page form's cell in bold
  bool log_not_found;             // the search text in red, and notfound.log
};

// The main procedure of a search program.
void SearchPage(Context& context, const SearchStyle& style);

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_SHARED_SEARCH_PAGE_H_
