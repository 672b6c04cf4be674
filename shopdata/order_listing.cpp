#include "shopdata/order_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "runtime/shop_error.h"

namespace bazaro {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsDirectory(const std::string& directory, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat st;
  std::string path = directory + "/" + entry.d_name;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls `visit` with each entry of the directory that is not a directory.
template <typename Visit>
void ForEachFile(const std::string& directory, Visit visit) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) RaiseFileError(errno, directory);
  try {
    while (dirent* entry = readdir(dir)) {
      if (!IsDirectory(directory, *entry)) visit(std::string_view(entry->d_name));
    }
  } catch (...) {
    closedir(dir);
    throw;
  }
  closedir(dir);
}

}  // namespace

std::vector<std::string> ListOrderFiles(const std::string& directory) {
  std::vector<std::string> names;
  ForEachFile(directory, [&names](std::string_view name) {
    if (name.size() > 4 && name.front() != '.' && EqualIgnoringCase(name.substr(name.size() - 4), ".ord")) {
      names.emplace_back(name);
    }
  });
  return names;
}

std::optional<std::string> FindFileIgnoringCase(std::string_view name, const std::string& directory) {
  std::optional<std::string> found;
  bool exact = false;
  ForEachFile(directory, [&](std::string_view entry) {
    if (exact || !EqualIgnoringCase(entry, name)) return;
    exact = entry == name;
    if (exact || !found || entry < *found) found = std::string(entry);
  });
  return found;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace bazaro
