// The catalog records a page of many cart lines needs, fetched in one pass
// over the catalog instead of one read from its start per line.
#ifndef BAZARO_SHOPDATA_CATALOG_RECORDS_H_
#define BAZARO_SHOPDATA_CATALOG_RECORDS_H_

#include <vector>

#include "shopdata/catalog.h"
#include "shopdata/shop_config.h"

namespace bazaro {

class CatalogRecords {
 public:
  // The item numbers (as LeadingNumber reads them) the page will fetch.
  // Nothing is read yet.
  CatalogRecords(const ShopConfig& config, const std::vector<double>& item_numbers);

  // Fills `record` exactly as ReadCatalogRecordAtLine(config, item_number)
  // would, failing with the same error at the same moment. The first call
  // reads the records of all the item numbers in one pass; a record that the
  // pass cannot take whole from its own line (the catalog ends before it, or
  // its line holds too few items) is fetched on its own when it is asked for.
  void Fetch(double item_number, CatalogRecord& record);

 private:
  struct Found {
    double skip;  // lines before the record's line
    bool whole = false;
    CatalogRecord record;
  };
  void ReadAll();

  const ShopConfig& config_;
  std::vector<Found> found_;  // by skip, ascending, one per line
  bool read_ = false;
};

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CATALOG_RECORDS_H_
