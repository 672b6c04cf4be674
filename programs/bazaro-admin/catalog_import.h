// The catalog made from a spreadsheet's CSV export: the columns headed with
// bazaro.ini's field names become the catalog's fields, each value put in
// the form the programs read, and the catalog at CatalogPath is replaced
// whole or not at all.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_CATALOG_IMPORT_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_CATALOG_IMPORT_H_

#include <functional>
#include <string>

#include "files/file_system.h"

namespace bazaro::admin {

struct ImportRequest {
  std::string csv_path;  // where to read the export (absolute, or relative to the shop folder)
  std::string csv_name;  // the name the operator gave, for messages
  bool dry_run = false;  // print what would be written and changed, write nothing
  bool force = false;    // write even when carts point to lines whose stock number changes
};

// Imports into the shop of the working directory; every line of the report
// goes to `print`. Returns 0 when the catalog was written (or, with
// dry_run, would be), 1 when nothing was written because a row could not
// be converted (each named as FILE:LINE: column N (HEADING): why) or
// because carts point to lines whose stock number would change (each cart
// line named). Raises ShopError when bazaro.ini, bazaro.conf, the export,
// a cart or the old catalog cannot be read, or the new catalog cannot be
// written; the old catalog then stays as it was.
//
// Values: in the shop's character set (bazaro.conf), else the row is
// refused; blanks around them dropped; fields 1 and 2 upper-cased in that
// character set (the searches compare in upper case); field 3, the price,
// a plain number above zero with "$" and thousands separators dropped
// ($1,021.63 gives 1021.63); a double quote stored as an apostrophe and a
// line end inside a value as a blank (the catalog can hold neither), each
// said in the report; an item holding a comma, and an empty one, written
// between double quotes. Columns whose heading is no field name are left
// out and named.
int ImportCatalog(FileSystem& files, const ImportRequest& request,
                  const std::function<void(const std::string&)>& print);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_CATALOG_IMPORT_H_
