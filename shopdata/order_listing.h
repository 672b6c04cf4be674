// Finding order files in the working directory. Names match without regard
// to letter case, as the order desk has always found them: "*.ord" lists
// 681020-1.ORD as well, and the name 681020-1.ORD finds 681020-1.ord.
#ifndef BAZARO_SHOPDATA_ORDER_LISTING_H_
#define BAZARO_SHOPDATA_ORDER_LISTING_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "shopdata/shop_files.h"

namespace bazaro {

// Every file whose name ends in ".ord" (letter case ignored), in the order
// the directory delivers them. Directories and names beginning with "."
// are not orders and are left out. A directory that cannot be listed
// raises its file error.
std::vector<std::string> ListOrderFiles(FileSystem& files, const std::string& directory = ".");
// The same names, newest order first: by the file's modification time,
// newest first, and among equal times by name in byte order. A file gone
// before its time is taken is listed last.
std::vector<std::string> ListOrderFilesNewestFirst(FileSystem& files, const std::string& directory = ".");

// The file of the directory whose name equals `name` ignoring letter case:
// the one spelt exactly so when there is one, else the first in byte order.
// Directories do not count. Empty when there is none.
std::optional<std::string> FindFileIgnoringCase(FileSystem& files, std::string_view name,
                                                const std::string& directory = ".");

// True for a name that can only mean a file of the working directory
// itself: not empty, no "/", "\" or NUL in it, not beginning with ".".
bool IsPlainFileName(std::string_view name);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_ORDER_LISTING_H_
