/*
 * Finds a catalog record by its line number and reads its fields, skipping the lines before it in
 * the staff's catalog file.
 */
#include "shopdata/catalog.h"

#include <cmath>

#include "text/numbers.h"
#include "text/shop_error.h"

namespace bazaro {

size_t LinesBefore(double line) {
  if (!(line >= 2)) return 0;
  double skip = std::floor(line - 1);
  // Beyond any file's length: the skip runs into the end all the same.
  if (skip >= 1e18) return static_cast<size_t>(1e18);
  return static_cast<size_t>(skip);
}

void ReadRecordItems(ItemReader& catalog, int16_t field_count, CatalogRecord& record) {
  // Fills record[1] onward and stops at field_count or kMaxFields, whichever is smaller; a
  // field_count of 0 or less reads nothing.
  for (int i = 1; i <= field_count && i <= kMaxFields; ++i) record[i] = catalog.ReadItemView();
}

bool ReadCatalogRecordAtLine(ItemReader& catalog, int16_t field_count, double line, CatalogRecord& record,
                             bool end_test) {
  size_t skip = LinesBefore(line);
  // SkipLines reports how many lines it passed; fewer than asked means the file ended first.
  if (catalog.SkipLines(skip) < skip) {
    if (end_test) return false;
    Raise(kInputPastEnd);
  }
  ReadRecordItems(catalog, field_count, record);
  return true;
}

bool ReadCatalogRecordAtLine(FileSystem& files, const ShopConfig& config, double line, CatalogRecord& record,
                             bool end_test) {
  ItemReader catalog(files, config.CatalogPath, FileTrust::kStaffFile);
  bool found = ReadCatalogRecordAtLine(catalog, config.FieldCount, line, record, end_test);
  catalog.Close();
  return found;
}

bool ReadCatalogRecord(FileSystem& files, const ShopConfig& config, std::string_view item_number, CatalogRecord& record,
                       bool end_test) {
  return ReadCatalogRecordAtLine(files, config, LeadingNumber(item_number), record, end_test);
}

}  // namespace bazaro
