// The operator's list of stored orders: one line per order file, read from
// the file itself (no catalog, no card number).
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_ORDER_REPORT_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_ORDER_REPORT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace bazaro::admin {

struct OrderSummary {
  std::string number;  // the order file's name, the customer's order number
  std::string date;
  std::string name;
  std::string company;
  std::string city;
  std::string state;
  size_t items = 0;    // item blocks
  std::string total;   // the stored "Order Total", as written; empty when the file has none
};

// Reads one order file. A file too short for its header raises the
// input-past-end error.
OrderSummary ReadOrderSummary(FileSystem& files, const std::string& file);

// The order files of the working directory, by stem and then by number.
std::vector<std::string> SortedOrderFiles(FileSystem& files);

// The list as aligned columns under a heading; control characters of the
// customer's entries are shown as "?", so that nothing a customer typed
// can steer the operator's terminal.
std::string OrderTable(const std::vector<OrderSummary>& orders);

// The list as CSV (RFC 4180: CR LF line ends, a field holding a comma, a
// double quote or a line end between double quotes, inner quotes doubled),
// under the header row order,date,name,company,city,state,items,total.
// A cell that starts with =, +, -, @, TAB or CR is written with a leading
// apostrophe, so that a spreadsheet opening the file runs no formula a
// customer typed.
std::string OrderCsv(const std::vector<OrderSummary>& orders);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_ORDER_REPORT_H_
