/*
 * Finds order files in a directory: every name matching the order pattern, the same names sorted
 * newest first by modification time, a case-insensitive lookup of one name, and a check for a bare
 * file name.
 */
#include "shopdata/order_listing.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "files/file_system.h"
#include "text/letter_case.h"

namespace bazaro {

std::vector<std::string> ListOrderFiles(FileSystem& files, const std::string& directory) {
  return files.ListFiles(directory, kOrderFilePattern);
}

std::vector<std::string> ListOrderFilesNewestFirst(FileSystem& files, const std::string& directory) {
  struct Listed {
    int64_t time;
    std::string name;
  };
  std::vector<Listed> listed;
  for (std::string& name : ListOrderFiles(files, directory)) {
    std::optional<int64_t> time = files.ModifiedTime(directory == "." ? name : directory + "/" + name);
    // A file whose time cannot be read sorts last; equal times go by name, ascending.
    listed.push_back({time.value_or(std::numeric_limits<int64_t>::min()), std::move(name)});
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.time != b.time ? a.time > b.time : a.name < b.name;
  });
  std::vector<std::string> names;
  names.reserve(listed.size());
  for (Listed& entry : listed) names.push_back(std::move(entry.name));
  return names;
}

std::optional<std::string> FindFileIgnoringCase(FileSystem& files, std::string_view name,
                                                const std::string& directory) {
  std::optional<std::string> found;
  bool exact = false;
  for (const std::string& entry : files.ListFiles(directory, "*")) {
    // An exact match stops the search; otherwise the bytewise smallest case-insensitive match
    // wins, so for ORDER.ORD among Order.ord and order.ord the result is Order.ord.
    if (exact || !EqualIgnoringCase(entry, name)) continue;
    exact = entry == name;
    if (exact || !found || entry < *found) found = entry;
  }
  return found;
}

bool IsPlainFileName(std::string_view name) {
  // Refuses empty names, names starting with a dot, and any slash, backslash or NUL.
  return !name.empty() && name.front() != '.' && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace bazaro
