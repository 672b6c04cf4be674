/*
 * Derives a caller's stem from its address, and takes the caller's lock and checks for files
 * through the FileSystem.
 */
#include "shopdata/caller.h"

#include <cmath>

#include "files/file_system.h"
#include "text/shop_error.h"
#include "text/toolkit.h"

namespace bazaro {

std::string CallerStem(std::string_view remote_addr) {
  std::string digits = RemoveText(remote_addr, ".");
  // Under the default rounding mode, half rounds to even. A single digit gives 0.5, which rounds
  // to 0 and raises.
  double middle = std::nearbyint(static_cast<double>(digits.size()) / 2.0);
  if (middle < 1) Raise(kInvalidArgument);
  std::string stem = digits.substr(static_cast<size_t>(middle) - 1);
  // The view has length 3, so the NUL is included; a plain literal would end before it.
  if (stem.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) Raise(kInvalidArgument);
  return stem;
}

CartLock::CartLock(FileSystem& files, const std::string& stem) : held_(files.Lock(LockFileName(stem))) {}

bool FileExists(FileSystem& files, const std::string& name) { return files.Exists(name); }

}  // namespace bazaro
