// The operating system's file calls behind the file layer.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "files/platform.h"

namespace bazaro {

namespace {

int ErrorOf(int result) { return result == 0 ? 0 : errno; }

// statx(2) that bypasses the client's attribute cache; a local file system
// answers as stat(2) would, at the same cost.
int FreshStatus(int folder, const char* name, int flags, FileStatus& status) {
  struct statx st;
  // AT_STATX_FORCE_SYNC is added to whatever flags the caller gives: AT_EMPTY_PATH for a handle,
  // AT_SYMLINK_NOFOLLOW for a name looked at as lstat(2) would.
  if (statx(folder, name, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &st) != 0) return errno;
  status.is_folder = S_ISDIR(st.stx_mode);
  status.is_regular = S_ISREG(st.stx_mode);
  // Only the rights, set-id and sticky bits stay: a regular file of mode 0100644 gives 0644.
  status.mode = st.stx_mode & 07777;
  status.size = st.stx_size;
  status.modified = st.stx_mtime.tv_sec;
  // makedev joins statx's major and minor numbers into one value, as stat(2)'s st_dev holds it, so
  // devices compare across calls.
  status.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  status.inode = st.stx_ino;
  status.links = st.stx_nlink;
  status.owner = st.stx_uid;
  return 0;
}

class Posix : public Platform {
 public:
  int Open(const std::string& name, OpenMode mode, uint32_t access, FileHandle& handle) override {
    // kReadFollowing replaces the whole flag set, dropping O_NOFOLLOW; O_CLOEXEC keeps handles out
    // of programs the process starts.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadFollowing: flags = O_CLOEXEC | O_RDONLY; break;
      case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND; break;
      case OpenMode::kAppendCreate: flags |= O_WRONLY | O_APPEND | O_CREAT | O_EXCL; break;
      case OpenMode::kLock: flags |= O_RDWR; break;
      case OpenMode::kLockCreate: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // An open broken off by a signal is tried again; any other failure returns its errno at once.
    for (;;) {
      handle = open(name.c_str(), flags, static_cast<mode_t>(access));
      if (handle >= 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  int CreateUnique(std::string& name, int suffix_length, FileHandle& handle) override {
    // mkostemps rewrites the X's in the string itself, so the caller reads the name made from
    // `name` afterwards.
    handle = mkostemps(name.data(), suffix_length, O_CLOEXEC | O_NOFOLLOW);
    return handle >= 0 ? 0 : errno;
  }

  int Read(FileHandle handle, char* buffer, size_t size, size_t& got) override {
    ssize_t n = read(handle, buffer, size);
    if (n < 0) return errno;
    got = static_cast<size_t>(n);
    return 0;
  }

  int Write(FileHandle handle, const char* bytes, size_t size, size_t& written) override {
    ssize_t n = write(handle, bytes, size);
    if (n < 0) return errno;
    written = static_cast<size_t>(n);
    return 0;
  }

  int Truncate(FileHandle handle, uint64_t length) override {
    return ErrorOf(ftruncate(handle, static_cast<off_t>(length)));
  }
  int SetAccess(FileHandle handle, uint32_t access) override {
    return ErrorOf(fchmod(handle, static_cast<mode_t>(access)));
  }
  int Sync(FileHandle handle) override { return ErrorOf(fsync(handle)); }
  int Close(FileHandle handle) override { return ErrorOf(close(handle)); }

  int HandleStatus(FileHandle handle, FileStatus& status) override {
    // An empty name with AT_EMPTY_PATH makes statx describe the open handle itself, as fstat(2)
    // would.
    return FreshStatus(handle, "", AT_EMPTY_PATH, status);
  }

  int Status(const std::string& name, bool follow, FileStatus& status) override {
    return FreshStatus(AT_FDCWD, name.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, status);
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ErrorOf(rename(from.c_str(), to.c_str()));
  }
  int Link(const std::string& from, const std::string& to) override {
    return ErrorOf(link(from.c_str(), to.c_str()));
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return ErrorOf(renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
  }
  int Unlink(const std::string& name) override { return ErrorOf(unlink(name.c_str())); }
  int TouchModified(const std::string& name) override {
    // A null times array sets both the access and the modification time to now.
    return ErrorOf(utimensat(AT_FDCWD, name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW));
  }

  int SyncFolder(const std::string& folder) override {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ErrorOf(fsync(fd));
    // The folder is closed whatever the sync gave; a failing close is not reported.
    close(fd);
    return error;
  }

  int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return errno;
    // readdir returns null both at the end and on a failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (dirent* entry = readdir(dir)) {
      FolderEntry found;
      found.name = entry->d_name;
      found.is_folder = entry->d_type == DT_DIR;
      // stat follows the link to what it names; a failing stat, such as a dangling link's, counts
      // the entry as no folder.
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        // A link to a folder counts as a folder.
        struct stat st;
        std::string path = folder + "/" + found.name;
        found.is_folder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      entries.push_back(std::move(found));
      errno = 0;
    }
    // Zero means the listing ended; entries read before a failure stay in `entries`.
    int error = errno;
    closedir(dir);
    return error;
  }

  int LockUntil(FileHandle handle, std::chrono::steady_clock::time_point deadline) override {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    // l_start and l_len stay zero, and a zero length covers the whole file however long it grows.
    lock.l_whence = SEEK_SET;
    // Asked again and again without waiting in the kernel: a blocking
    // request that a signal or timer broke off can stay queued in a network
    // file system's lock server, and a process never waits past the deadline.
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
      if (fcntl(handle, F_SETLK, &lock) == 0) return 0;
      // EACCES or EAGAIN means another holder keeps the lock; both are asked again.
      if (errno != EACCES && errno != EAGAIN && errno != EINTR) return errno;
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return ETIMEDOUT;
      // No sleep runs past the deadline; the pauses grow 2, 4, 8, 16, 32 ms, then stay at 50 ms.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }

  void Pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }

  std::time_t Now() override { return std::time(nullptr); }

  uint32_t DataFileAccess() override {
    // umask(2) is read only by setting it, so it is set to 0 and put back; a umask of 022 gives
    // 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }

  uint32_t ProcessOwner() override { return geteuid(); }
};

}  // namespace

Platform& PosixPlatform() {
  // Made on first use; every call returns the same object.
  static Posix posix;
  return posix;
}

}  // namespace bazaro
