/*
 * Gives the operator's program direct POSIX access to the shop's files through the one AdminFiles
 * object that Files returns. Failed reads, stats, removals and listings raise a file error
 * carrying errno and the name. Lock returns a HeldLock owning a descriptor with a write lock that
 * lasts until the HeldLock is destroyed. ReplaceDurably writes a temporary beside the file, syncs
 * it, renames it over the name and syncs the current folder; IsTemporaryFileName recognises the
 * names such temporaries take.
 */
#include "programs/bazaro-admin/admin_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/shop_error.h"

namespace bazaro::admin {

HeldLock::~HeldLock() {
  // Closing the descriptor also releases the fcntl lock taken in Lock; a negative fd_ holds
  // nothing.
  if (fd_ >= 0) close(fd_);
}

AdminFiles& Files() {
  static AdminFiles files;
  return files;
}

std::string AdminFiles::ReadWholeFile(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno, name);
  std::string bytes;
  char buffer[65536];
  // EINTR is retried; any other read error closes the descriptor before raising so it is not left
  // open.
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

int64_t AdminFiles::ModifiedTime(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) RaiseFileError(errno, name);
  return st.st_mtime;
}

bool AdminFiles::Exists(const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(name.c_str(), &st) == 0;
}

void AdminFiles::Remove(const std::string& name) {
  if (unlink(name.c_str()) != 0) RaiseFileError(errno, name);
}

std::vector<std::string> AdminFiles::ListFiles(const std::string& folder, std::string_view) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) RaiseFileError(errno, folder);
  while (dirent* entry = readdir(dir)) {
    struct stat st;
    std::string path = folder + "/" + entry->d_name;
    // Names starting with a dot are skipped; stat follows links, so a link to a folder is left out
    // and a dangling link is dropped.
    if (entry->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

std::unique_ptr<HeldLock> AdminFiles::Lock(const std::string& name) {
  for (;;) {
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) RaiseFileError(errno, name);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &lock) != 0) {
      if (errno != EINTR) {
        int saved = errno;
        close(fd);
        RaiseFileError(saved, name);
      }
    }
    // The file locked must still be the one at the name.
    struct stat held, named;
    // If the name was removed or replaced between open and lock, the lock sits on an orphaned
    // file; it is closed and the file now at the name is tried.
    if (fstat(fd, &held) == 0 && stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return std::make_unique<HeldLock>(name, fd);
    }
    close(fd);
  }
}

// The name goes while the lock is still held, so a waiter that then gets the lock fails the
// identity check in Lock and retries.
void AdminFiles::RemoveLockFile(HeldLock& lock) { Remove(lock.name()); }

void AdminFiles::ReplaceDurably(const std::string& name, std::string_view bytes) {
  std::string temporary = name + ".XXXXXX.tmp";
  // The suffix length 4 keeps ".tmp" and fills the six X's, so "cart.txt" gives a name like
  // "cart.txt.a1B2c3.tmp" in the same folder.
  int fd = mkstemps(temporary.data(), 4);
  if (fd < 0) RaiseFileError(errno, name);
  struct stat old;
  // The replacement takes the old file's permission bits; for a new name it keeps those mkstemps
  // gave it.
  if (stat(name.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes is reported as a full disk.
      int saved = n < 0 ? errno : ENOSPC;
      close(fd);
      unlink(temporary.c_str());
      RaiseFileError(saved, name);
    }
    done += static_cast<size_t>(n);
  }
  // Syncing before the rename means the name never points at unwritten data; on any failure the
  // temporary is removed and the old file stays.
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), name.c_str()) != 0) {
    int saved = errno;
    unlink(temporary.c_str());
    RaiseFileError(saved, name);
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

bool IsTemporaryFileName(std::string_view name) {
  auto six = [](std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
  };
  // "x.txt.a1B2c3.tmp" has length 16, ends in ".tmp", has a dot at index 5 and six letters or
  // digits after it, so it matches; the second form matches "bazaro.key." plus six such
  // characters.
  if (name.size() > 11 && name.substr(name.size() - 4) == ".tmp" && name[name.size() - 11] == '.') {
    return six(name.substr(name.size() - 10, 6));
  }
  std::string_view key = "bazaro.key.";
  return name.size() == key.size() + 6 && name.substr(0, key.size()) == key && six(name.substr(key.size()));
}

}  // namespace bazaro::admin
