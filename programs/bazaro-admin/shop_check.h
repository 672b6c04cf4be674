// The operator's check of a shop's hand-kept files: bazaro.ini and the
// catalog, read item by item as the programs read them, and the page
// settings (bazaro.conf, page-head.htm); every problem named by file and
// line.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_SHOP_CHECK_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_SHOP_CHECK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace bazaro::admin {

struct Problem {
  std::string file;
  size_t line = 0;  // 1-based; 0 when the problem is the whole file
  std::string message;
};

struct CheckReport {
  std::vector<Problem> problems;  // the page settings', bazaro.ini's, then the catalog's, in line order
  std::string catalog_path;       // empty when bazaro.ini does not get as far
  bool catalog_checked = false;   // false when bazaro.ini leaves the catalog unreadable
  size_t records = 0;             // the catalog's record lines
};

// Checks the shop of the working directory. Raises nothing for what it
// finds; a file that cannot be read is a problem of its own.
CheckReport CheckShop(FileSystem& files);

// "FILE:LINE: message", or "FILE: message" for a whole file.
std::string ProblemLine(const Problem& problem);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_SHOP_CHECK_H_
