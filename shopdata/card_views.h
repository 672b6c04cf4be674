// Who was shown which card number: "card-views.log" in the shop folder, one
// line for every order sheet that showed a card number in the clear, written
// before the number is shown. A line holds the time (UTC, ISO 8601), the
// signed-in member of staff, the caller's network address and the order's
// name, as four text items; never the number.
#ifndef BAZARO_SHOPDATA_CARD_VIEWS_H_
#define BAZARO_SHOPDATA_CARD_VIEWS_H_

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "shopdata/shop_files.h"

namespace bazaro {

struct CardView {
  std::string time;     // "2026-12-13T08:10:00Z"
  std::string staff;    // REMOTE_USER
  std::string address;  // REMOTE_ADDR
  std::string order;    // the order file's name
};

// `when` as UTC in ISO 8601, to the second: "2026-12-13T08:10:00Z".
std::string UtcTimestamp(std::time_t when);

// The bytes of the line for one view. The values come with the request, so
// each is made one plain item: every control byte becomes "?", a double
// quote an apostrophe, and each is cut to a bound (kCardViewValueLimit
// bytes), so no value can end its item or its line early or forge a line.
inline constexpr size_t kCardViewValueLimit = 128;
std::string CardViewLine(const CardView& view);

// Appends the line for one view to kCardViewsFile in the working directory,
// whole or not at all. Returns whether the line now stands in the file.
// Raises nothing: a view that cannot be recorded is the caller's to answer
// (the sheet then shows the number masked).
bool RecordCardView(FileSystem& files, const CardView& view) noexcept;

// Every line of `path`, oldest first; nothing when there is no such file.
// A line with fewer than four items leaves the missing ones empty.
std::vector<CardView> ReadCardViews(FileSystem& files, const std::string& path = kCardViewsFile);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CARD_VIEWS_H_
