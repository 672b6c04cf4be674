#include "shopdata/caller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "runtime/frame.h"
#include "runtime/shop_error.h"
#include "text/toolkit.h"

namespace bazaro {

std::string CallerStem(std::string_view remote_addr) {
  std::string digits = RemoveText(remote_addr, ".");
  double middle = std::nearbyint(static_cast<double>(digits.size()) / 2.0);
  if (middle < 1) Raise(kInvalidArgument);
  std::string stem = digits.substr(static_cast<size_t>(middle) - 1);
  if (stem.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) Raise(kInvalidArgument);
  return stem;
}

std::string CallerStem() { return CallerStem(Cgi().REMOTE_ADDR.text()); }

std::string CartFileName() { return CallerStem() + ".txt"; }

CartLock::CartLock(const std::string& stem) {
  std::string name = stem + ".lck";
  for (;;) {
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) RaiseFileError(errno, name);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd_, F_SETLKW, &lock) != 0) {
      if (errno != EINTR) {
        int saved = errno;
        close(fd_);
        fd_ = -1;
        RaiseFileError(saved, name);
      }
    }
    // The operator's sweep removes an idle caller's lock file while holding
    // it; whoever waited on that file then locks the one at the name anew.
    struct stat held, named;
    if (fstat(fd_, &held) == 0 && stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return;
    }
    close(fd_);
  }
}

CartLock::~CartLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

bool FileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

}  // namespace bazaro
