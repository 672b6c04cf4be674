#include "programs/bazaro-admin/card_view_report.h"

#include "programs/bazaro-admin/text_table.h"

namespace bazaro::admin {

namespace {

// Whether `time` has the log's form, "YYYY-MM-DDTHH:MM:SSZ", in which the
// order of the texts is the order of the times.
bool IsLogTime(const std::string& time) {
  static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
  if (time.size() != kForm.size()) return false;
  for (size_t i = 0; i < kForm.size(); ++i) {
    bool digit = time[i] >= '0' && time[i] <= '9';
    if (kForm[i] == 'd' ? !digit : time[i] != kForm[i]) return false;
  }
  return true;
}

}  // namespace

std::string CardViewTable(const std::vector<CardView>& views, std::time_t now, int days) {
  std::string since = days >= 0 ? UtcTimestamp(now - static_cast<std::time_t>(days) * 86400) : "";
  std::vector<std::vector<std::string>> rows = {{"TIME", "STAFF", "ADDRESS", "ORDER"}};
  for (const CardView& view : views) {
    if (days >= 0 && IsLogTime(view.time) && view.time < since) continue;
    rows.push_back({TerminalText(view.time), TerminalText(view.staff), TerminalText(view.address),
                    TerminalText(view.order)});
  }
  return AlignedTable(rows);
}

}  // namespace bazaro::admin
