// Small helpers of the core's unit tests.
#ifndef BAZARO_TESTING_UNIT_HELPERS_H_
#define BAZARO_TESTING_UNIT_HELPERS_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "text/shop_error.h"

namespace bazaro::testing {

// A file in /tmp holding the given bytes, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/shopunitXXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE();
    close(fd);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

// The number of the ShopError the action raises; 0 when it raises none.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ShopError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace bazaro::testing

#endif  // BAZARO_TESTING_UNIT_HELPERS_H_
