#include "programs/bazaro-admin/admin_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/shop_error.h"

namespace bazaro::admin {

std::string ReadWholeFile(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno, name);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int saved = errno;
      close(fd);
      RaiseFileError(saved, name);
    }
  }
  close(fd);
  return bytes;
}

}  // namespace bazaro::admin
