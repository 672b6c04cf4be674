// The operator's list of card-number views (card-views.log): who was shown
// which order's card number, when and from where.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_CARD_VIEW_REPORT_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_CARD_VIEW_REPORT_H_

#include <ctime>
#include <string>
#include <vector>

#include "shopdata/card_views.h"

namespace bazaro::admin {

// The views as aligned columns TIME, STAFF, ADDRESS, ORDER under a heading,
// oldest first. With `days` 0 or more only the views of the last `days`
// times 24 hours before `now`; a line whose time is not in the log's own
// form is always listed, so nothing in the log goes unseen. Control bytes
// are shown as "?".
std::string CardViewTable(const std::vector<CardView>& views, std::time_t now, int days);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_CARD_VIEW_REPORT_H_
