#include "shopdata/catalog_records.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "text/numbers.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

// The lines a fetch skips before reading its record.
double SkipOf(double item_number) { return item_number >= 2 ? std::floor(item_number - 1) : 0; }

// Reads the record from its own line alone; false when it does not lie
// whole in that line, so that the reading would run on into the next.
bool ReadFromLine(std::string_view line, int16_t field_count, CatalogRecord& record) {
  // The line end the file had, or one just like it: items read the same.
  std::string text(line);
  text += "\r\n";
  ItemReader reader(std::string_view(text), "");
  for (int i = 1; i <= field_count && i <= kMaxFields; ++i) {
    if (reader.AtEnd()) return false;
    std::string_view item = reader.ReadItemView();
    // Only a quote left open runs through the line end.
    if (item.find('\n') != std::string_view::npos) return false;
    record[i] = item;
  }
  return true;
}

}  // namespace

CatalogRecords::CatalogRecords(FileSystem& files, const ShopConfig& config, const std::vector<double>& item_numbers)
    : files_(files), config_(config) {
  for (double item_number : item_numbers) {
    Found wanted;
    wanted.skip = SkipOf(item_number);
    found_.push_back(std::move(wanted));
  }
  std::sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) { return a.skip < b.skip; });
  found_.erase(std::unique(found_.begin(), found_.end(),
                           [](const Found& a, const Found& b) { return a.skip == b.skip; }),
               found_.end());
}

void CatalogRecords::ReadAll() {
  read_ = true;
  ItemReader catalog(files_, config_.CatalogPath, FileTrust::kStaffFile);
  double line = 0;  // lines passed so far
  for (Found& wanted : found_) {
    while (line < wanted.skip) {
      if (catalog.AtEnd()) return;
      catalog.ReadLineView();
      ++line;
    }
    if (catalog.AtEnd()) return;
    std::string_view text = catalog.ReadLineView();
    ++line;
    wanted.whole = ReadFromLine(text, config_.FieldCount, wanted.record);
  }
  catalog.Close();
}

void CatalogRecords::Fetch(double item_number, CatalogRecord& record) {
  if (!read_) ReadAll();
  double skip = SkipOf(item_number);
  auto at = std::lower_bound(found_.begin(), found_.end(), skip,
                             [](const Found& a, double s) { return a.skip < s; });
  if (at != found_.end() && at->skip == skip && at->whole) {
    for (int i = 1; i <= config_.FieldCount && i <= kMaxFields; ++i) record[i] = at->record[i];
    return;
  }
  ReadCatalogRecordAtLine(files_, config_, item_number, record);
}

void PriceCartLines(FileSystem& files, const ShopConfig& config, const CartContents& contents,
                    const PricedLine& priced) {
  std::vector<double> item_numbers;
  item_numbers.reserve(contents.lines.size());
  for (const CartLine& line : contents.lines) item_numbers.push_back(LeadingNumber(line.item.text));
  CatalogRecords records(files, config, item_numbers);
  CatalogRecord record;
  for (size_t i = 0; i < contents.lines.size(); ++i) {
    const CartLine& line = contents.lines[i];
    records.Fetch(item_numbers[i], record);
    double unit_price = LeadingNumber(record[3]);
    double net = LeadingNumber(line.quantity.text) * unit_price;
    priced(line, record, unit_price, net);
  }
  if (contents.ends_mid_line) Raise(kInputPastEnd);  // an item without its quantity
}

}  // namespace bazaro
