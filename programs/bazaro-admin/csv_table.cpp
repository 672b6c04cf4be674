/*
 * Splits CSV text into rows of string fields in one forward pass, counting file lines so that each
 * row and each fault can be named by where it stands. Quoted and unquoted fields are read by
 * separate branches; both leave `at` on the comma or line end that follows, or at the end of the
 * text.
 */
#include "programs/bazaro-admin/csv_table.h"

namespace bazaro::admin {

std::vector<CsvRow> ReadCsvRows(std::string_view text, std::vector<CsvFault>& faults) {
  // Without this the three bytes of the mark would begin the first field of the header row.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<CsvRow> rows;
  size_t at = 0;
  size_t line = 1;
  const size_t size = text.size();
  while (at < size) {
    CsvRow row;
    row.line = line;
    for (;;) {
      std::string value;
      size_t column = row.fields.size() + 1;
      if (at < size && text[at] == '"') {
        // An unclosed quote is reported at the line where it opened, because `line` has already
        // moved past the line ends inside it.
        size_t opened_on = line;
        ++at;
        bool closed = false;
        while (at < size) {
          char c = text[at];
          if (c == '"') {
            if (at + 1 < size && text[at + 1] == '"') {
              value += '"';
              at += 2;
              continue;
            }
            ++at;
            closed = true;
            break;
          }
          // A line end inside quotes is counted so that later rows keep their true line numbers; a
          // CR before it stays in the value.
          if (c == '\n') ++line;
          value += c;
          ++at;
        }
        if (!closed) {
          faults.push_back({opened_on, column, "the double quote that opens the field is never closed"});
          return rows;
        }
        size_t end = at;
        while (end < size && text[end] != ',' && text[end] != '\n') ++end;
        std::string_view after = text.substr(at, end - at);
        // A lone "\r" here is the CR of a CR LF row end, not stray text. For "a"x\r\n the fault
        // quotes x, with the CR cut off.
        if (!after.empty() && after != "\r") {
          faults.push_back({line, column, "\"" + std::string(after.substr(0, after.size() - (after.back() == '\r'))) +
                                              "\" stands after the closing double quote"});
        }
        at = end;
      } else {
        size_t end = at;
        while (end < size && text[end] != ',' && text[end] != '\n') ++end;
        size_t value_end = end;
        // A CR is dropped only before a LF, so a CR at the very end of text with no LF stays in
        // the value.
        if (end < size && text[end] == '\n' && value_end > at && text[value_end - 1] == '\r') --value_end;
        value.assign(text.substr(at, value_end - at));
        at = end;
      }
      row.fields.push_back(std::move(value));
      // Text that ends just after a field or its LF ends the row, so a final line end makes no
      // empty row.
      if (at >= size) break;
      char separator = text[at++];
      if (separator == '\n') {
        ++line;
        break;
      }
      // A comma: another field follows (an empty one when the text ends here).
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace bazaro::admin
