#include "programs/bazaro-admin/card_view_report.h"

#include <algorithm>
#include <array>

namespace bazaro::admin {

namespace {

constexpr size_t kColumns = 4;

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

std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

}  // namespace

std::string CardViewTable(const std::vector<CardView>& views, std::time_t now, int days) {
  std::string since = days >= 0 ? UtcTimestamp(now - static_cast<std::time_t>(days) * 86400) : "";
  std::vector<std::array<std::string, kColumns>> rows = {{"TIME", "STAFF", "ADDRESS", "ORDER"}};
  for (const CardView& view : views) {
    if (days >= 0 && IsLogTime(view.time) && view.time < since) continue;
    rows.push_back({Printable(view.time), Printable(view.staff), Printable(view.address), Printable(view.order)});
  }
  std::array<size_t, kColumns> width{};
  for (const auto& row : rows) {
    for (size_t i = 0; i < kColumns; ++i) width[i] = std::max(width[i], row[i].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < kColumns; ++i) {
      if (i > 0) line += "  ";
      line += row[i] + std::string(width[i] - row[i].size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace bazaro::admin
