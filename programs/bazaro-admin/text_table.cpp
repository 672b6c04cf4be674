/*
 * Turns shop texts into terminal-safe listings: one pass replaces the ASCII control bytes, and
 * AlignedTable first measures every column over all rows, then pads each cell to that width and
 * strips the trailing blanks.
 */
#include "programs/bazaro-admin/text_table.h"

#include <algorithm>

namespace bazaro::admin {

std::string TerminalText(std::string text) {
  for (char& c : text) {
    // The unsigned cast leaves bytes from 0x80 up, such as UTF-8 sequences, unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string AlignedTable(const std::vector<std::vector<std::string>>& rows, size_t right_from) {
  std::vector<size_t> width;
  for (const auto& row : rows) {
    width.resize(std::max(width.size(), row.size()), 0);
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += "  ";
      std::string pad(width[i] - row[i].size(), ' ');
      line += i >= right_from ? pad + row[i] : row[i] + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace bazaro::admin
