#include "programs/bazaro-admin/card_purge.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "files/file_system.h"
#include "programs/bazaro-admin/order_report.h"
#include "shopdata/card_key_rotation.h"
#include "shopdata/item_reader.h"
#include "shopdata/item_writer.h"
#include "shopdata/order_file.h"
#include "text/shop_error.h"

namespace bazaro::admin {

namespace {

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
int64_t DayNumber(int64_t year, int month, int day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The day of an order's POSTED value, MM/DD/YYYY as ordpost writes it.
std::optional<int64_t> PostedDay(std::string_view date) {
  if (date.size() != 10 || date[2] != '/' || date[5] != '/') return std::nullopt;
  int parts[3] = {0, 0, 0};
  size_t starts[3] = {0, 3, 6};
  size_t lengths[3] = {2, 2, 4};
  for (int i = 0; i < 3; ++i) {
    for (size_t k = 0; k < lengths[i]; ++k) {
      char c = date[starts[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  if (parts[0] < 1 || parts[0] > 12 || parts[1] < 1 || parts[1] > 31) return std::nullopt;
  return DayNumber(parts[2], parts[0], parts[1]);
}

int64_t Today(FileSystem& files) {
  std::time_t now = files.Now();
  std::tm local{};
  localtime_r(&now, &local);
  return DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

PurgeReport PurgeCardNumbers(FileSystem& files, int days, const std::function<void(const std::string&)>& masked,
                             const std::function<void(const std::string&)>& resealed) {
  PurgeReport report;
  int64_t today = Today(files);
  // No rotation rewrites an order while its number is masked here.
  std::unique_ptr<HeldLock> rotating = LockCardKeyRotation(files);
  bool masked_any = false;
  for (const std::string& file : SortedOrderFiles(files)) {
    try {
      // The order is read once: the header is taken from the bytes that
      // are then rewritten.
      std::string bytes = files.ReadWholeFile(file);
      ItemReader reader(std::string_view(bytes), file);
      OrderHeader header = ReadOrderHeader(reader);
      std::optional<int64_t> posted = PostedDay(header.posted);
      if (!posted) {
        report.failures.push_back(file + ": the POSTED date \"" + header.posted +
                                  "\" is not MM/DD/YYYY; the order is left as it is");
        continue;
      }
      if (today - *posted <= days || header.number.empty()) continue;
      // A number stored in the clear (an order from before numbers were
      // sealed) is masked as a sealed one is.
      std::string number = header.number;
      if (IsSealedNumber(number)) {
        number = ShownCardNumber(files, header.number);
        if (number == kUnreadableNumber) {
          report.failures.push_back(file + ": the card number does not open with " + kCardKeyFile +
                                    "; the order is left as it is");
          continue;
        }
      }
      // A double quote cannot stand inside an item: among the last four
      // characters it is masked too.
      std::string shown = MaskedCardNumber(number);
      for (char& c : shown) {
        if (c == '"') c = '*';
      }
      if (shown == header.number) continue;  // masked already
      // The line as ordpost wrote it, replaced where it stands: every other
      // byte of the order stays.
      std::optional<std::string> changed = WithOrderNumber(bytes, header.number, shown);
      if (!changed) {
        report.failures.push_back(file + ": the NUMBER line is not where it belongs; the order is left as it is");
        continue;
      }
      files.ReplaceDurably(file, *changed);
      masked(file);
      masked_any = true;
    } catch (const ShopError& error) {
      report.failures.push_back(file + ": " + error.description());
    }
  }
  // A backup of the order files taken before the masking still holds the
  // numbers, sealed with the key of the time. Rotating the key retires it,
  // so such a backup can no longer be opened once the key's own backups
  // have expired.
  if (masked_any) {
    KeyRotation rotation = RotateCardKey(files, resealed);
    for (const std::string& failure : rotation.failures) report.failures.push_back(failure);
    for (const std::string& file : rotation.unreadable) {
      std::string failure = file + ": the card number does not open with " + kCardKeyFile +
                            "; the order is left as it is";
      if (std::find(report.failures.begin(), report.failures.end(), failure) == report.failures.end()) {
        report.failures.push_back(failure);
      }
    }
    report.rotated = rotation.retired;
  }
  return report;
}

}  // namespace bazaro::admin
