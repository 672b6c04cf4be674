// The operator's check of a shop's hand-kept files: bazaro.ini and the
// catalog, read item by item as the programs read them, and the page
// settings (bazaro.conf, page-head.htm); every problem named by file and
// line; and the shared folder the shop may lie on.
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
  std::string shared_mount;       // "server:/volume at /mount" when the shop folder is on GlusterFS
  std::vector<std::string> notes; // what the check could not tell, and why (no problems)
};

// Checks the shop of the working directory: bazaro.ini and the catalog
// (unless `shared_folder_only`), then, when the folder lies on a GlusterFS
// volume, every cache of the mount and the volume that several hosts must
// have off (problems of the folder itself, line 0). Raises nothing for what
// it finds; a file that cannot be read is a problem of its own.
CheckReport CheckShop(FileSystem& files, bool shared_folder_only = false);

// "FILE:LINE: message", or "FILE: message" for a whole file.
std::string ProblemLine(const Problem& problem);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_SHOP_CHECK_H_
