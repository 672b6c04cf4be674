#include "shopdata/catalog.h"

#include <cmath>

#include "shopdata/numbers.h"

namespace bazaro {

void ReadRecordItems(ItemReader& catalog, int16_t field_count, CatalogRecord& record) {
  for (int i = 1; i <= field_count && i <= kMaxFields; ++i) record[i] = catalog.ReadItemView();
}

bool ReadCatalogRecordAtLine(ItemReader& catalog, int16_t field_count, double line, CatalogRecord& record,
                             bool end_test) {
  double skip = line >= 2 ? std::floor(line - 1) : 0;
  for (double i = 1; i <= skip; ++i) {
    if (end_test && catalog.AtEnd()) return false;
    catalog.ReadLineView();
  }
  ReadRecordItems(catalog, field_count, record);
  return true;
}

bool ReadCatalogRecordAtLine(const ShopConfig& config, double line, CatalogRecord& record, bool end_test) {
  ItemReader catalog(config.CatalogPath);
  bool found = ReadCatalogRecordAtLine(catalog, config.FieldCount, line, record, end_test);
  catalog.Close();
  return found;
}

bool ReadCatalogRecord(const ShopConfig& config, std::string_view item_number, CatalogRecord& record,
                       bool end_test) {
  return ReadCatalogRecordAtLine(config, LeadingNumber(item_number), record, end_test);
}

}  // namespace bazaro
