// The catalog: one record per line of the file at CatalogPath, FieldCount
// items each. An item is known by its line number, its ItemNumber.
#ifndef BAZARO_SHOPDATA_CATALOG_H_
#define BAZARO_SHOPDATA_CATALOG_H_

#include <array>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "shopdata/item_reader.h"
#include "shopdata/shop_config.h"

namespace bazaro {

struct CatalogRecord {
  // Fields 1 to FieldCount are filled by a fetch; the others keep their value.
  std::array<std::string, kMaxFields + 1> field;

  std::string& operator[](int i) { return field[static_cast<size_t>(i)]; }
  const std::string& operator[](int i) const { return field[static_cast<size_t>(i)]; }
};

// Fetches the record whose item number is the leading number of
// `item_number` (0, 1, negative numbers and texts without a number all give
// the first record; 3.7 gives the third). Without `end_test` a missing
// record raises the input-past-end error; with it, a catalog that ends
// before the record's line returns false.
bool ReadCatalogRecord(FileSystem& files, const ShopConfig& config, std::string_view item_number, CatalogRecord& record,
                       bool end_test = false);

// The same for a line number already worked out: skips the whole part of
// line - 1 lines (none below 2).
bool ReadCatalogRecordAtLine(FileSystem& files, const ShopConfig& config, double line, CatalogRecord& record,
                             bool end_test = false);
// The same on a reader already open at the start of the catalog.
bool ReadCatalogRecordAtLine(ItemReader& catalog, int16_t field_count, double line, CatalogRecord& record,
                             bool end_test = false);

// How many lines stand in front of line `line`: the whole part of line - 1,
// none below 2.
size_t LinesBefore(double line);

// Reads the next record of a scan: FieldCount items.
void ReadRecordItems(ItemReader& catalog, int16_t field_count, CatalogRecord& record);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CATALOG_H_
