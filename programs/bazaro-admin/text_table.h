// What the operator's listings print: texts from the shop's files made safe
// for a terminal, and rows laid out as aligned columns.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_TEXT_TABLE_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_TEXT_TABLE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace bazaro::admin {

// `text` with every control character shown as "?", so that nothing a
// customer typed can steer the operator's terminal.
std::string TerminalText(std::string text);

// The rows (the heading first, every row as long as the heading) as columns
// two blanks apart, each as wide as its widest cell; the columns from
// `right_from` on are aligned to the right. Each line ends without blanks,
// in "\n".
std::string AlignedTable(const std::vector<std::vector<std::string>>& rows, size_t right_from = SIZE_MAX);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_TEXT_TABLE_H_
