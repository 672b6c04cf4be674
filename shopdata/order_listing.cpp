#include "shopdata/order_listing.h"

#include "files/file_system.h"
#include "text/letter_case.h"

namespace bazaro {

namespace {

constexpr std::string_view kOrderFilePattern = "*.ord";

}  // namespace

std::vector<std::string> ListOrderFiles(const std::string& directory) {
  return Files().ListFiles(directory, kOrderFilePattern);
}

bool IsOrderFileName(std::string_view name) { return MatchesIgnoringCase(name, kOrderFilePattern); }

std::optional<std::string> FindFileIgnoringCase(std::string_view name, const std::string& directory) {
  std::optional<std::string> found;
  bool exact = false;
  for (const std::string& entry : Files().ListFiles(directory, "*")) {
    if (exact || !EqualIgnoringCase(entry, name)) continue;
    exact = entry == name;
    if (exact || !found || entry < *found) found = entry;
  }
  return found;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace bazaro
