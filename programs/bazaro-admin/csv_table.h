// Reading a spreadsheet's CSV export (RFC 4180): fields separated by
// commas, rows by CR LF or a bare LF, a field in double quotes may hold
// commas, line ends and doubled double quotes ("" for one ").
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_CSV_TABLE_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_CSV_TABLE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bazaro::admin {

struct CsvRow {
  size_t line = 0;  // the file's line (1-based) the row begins on
  std::vector<std::string> fields;
};

// A field the reader cannot take: where it stands and why.
struct CsvFault {
  size_t line = 0;
  size_t column = 0;  // 1-based
  std::string message;
};

// Reads every row. A UTF-8 byte order mark at the start is passed over; a
// line end at the very end closes the last row and makes no empty row. A
// double quote inside an unquoted field is taken as it stands. Faults (a
// quote never closed, text between a closing quote and the next comma) are
// added to `faults`; reading stops at a quote never closed, and goes on
// with the next field otherwise.
std::vector<CsvRow> ReadCsvRows(std::string_view text, std::vector<CsvFault>& faults);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_CSV_TABLE_H_
