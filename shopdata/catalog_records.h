// The catalog records a page of many cart lines needs, fetched in one pass
// over the catalog instead of one read from its start per line.
#ifndef BAZARO_SHOPDATA_CATALOG_RECORDS_H_
#define BAZARO_SHOPDATA_CATALOG_RECORDS_H_

#include <functional>
#include <vector>

#include "files/file_system.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/shop_config.h"

namespace bazaro {

class CatalogRecords {
 public:
  // The item numbers (as LeadingNumber reads them) the page will fetch.
  // Nothing is read yet.
  CatalogRecords(FileSystem& files, const ShopConfig& config, const std::vector<double>& item_numbers);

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

  FileSystem& files_;
  const ShopConfig& config_;
  std::vector<Found> found_;  // by skip, ascending, one per line
  bool read_ = false;
};

// Prices every line of the cart from the catalog, all records fetched in one
// pass, and hands each line to `priced` with its record, unit price
// (LeadingNumber of field 3) and net (LeadingNumber of the quantity times the
// unit price), in the cart's order. A cart that ends after an item with no
// quantity fails there, after its whole lines, with the input-past-end error.
using PricedLine = std::function<void(const CartLine& line, const CatalogRecord& record, double unit_price,
                                      double net)>;
void PriceCartLines(FileSystem& files, const ShopConfig& config, const CartContents& contents,
                    const PricedLine& priced);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CATALOG_RECORDS_H_
