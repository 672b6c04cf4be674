// The operating system's file calls, one for one, as the file layer
// (files/file_system.h) uses them. Each returns 0 or the errno of its
// failure and raises nothing; the layer decides what a failure means. The
// shop's own code never calls a Platform: tests build the FileSystem over
// a simulated one in place of the real one to fail any call or to cut the
// power.
#ifndef BAZARO_FILES_PLATFORM_H_
#define BAZARO_FILES_PLATFORM_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace bazaro {

using FileHandle = int;

// Every mode but kReadFollowing opens the name itself, never through a
// symbolic link (O_NOFOLLOW: a link at the name is ELOOP).
enum class OpenMode {
  kRead,            // read only; a missing file is ENOENT
  kReadFollowing,   // the same, a symbolic link followed (the staff's files)
  kAppend,          // write at the end; a missing file is ENOENT
  kAppendCreate,    // write at the end of a new file; an existing name is EEXIST
  kLock,            // read and write, for locking; a missing file is ENOENT
  kLockCreate,      // the same on a new file; an existing name is EEXIST
};

struct FileStatus {
  bool is_folder = false;
  bool is_regular = false;  // a plain file: no folder, link, device or pipe
  uint32_t mode = 0;        // the access rights (07777 bits)
  uint64_t size = 0;
  int64_t modified = 0;     // seconds since 1970
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 0;
  uint32_t owner = 0;       // the owning account's user id
};

struct FolderEntry {
  std::string name;
  bool is_folder = false;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // open(2) with the mode's flags; `access` is the mode of a new file
  // before the umask.
  virtual int Open(const std::string& name, OpenMode mode, uint32_t access, FileHandle& handle) = 0;
  // mkostemps(3) (O_CREAT|O_EXCL, never through a link): `name` ends in "XXXXXX" followed by `suffix_length`
  // characters; the X's are replaced by the name made. The new file is
  // empty, open for writing, mode 0600.
  virtual int CreateUnique(std::string& name, int suffix_length, FileHandle& handle) = 0;
  virtual int Read(FileHandle handle, char* buffer, size_t size, size_t& got) = 0;
  // One write(2); `written` may fall short.
  virtual int Write(FileHandle handle, const char* bytes, size_t size, size_t& written) = 0;
  virtual int Truncate(FileHandle handle, uint64_t length) = 0;
  virtual int SetAccess(FileHandle handle, uint32_t access) = 0;
  // fsync(2): the file's data reaches the disk.
  virtual int Sync(FileHandle handle) = 0;
  virtual int Close(FileHandle handle) = 0;
  // fstat(2), asking the file system itself (statx(2) with
  // AT_STATX_FORCE_SYNC): a network or FUSE client answers with the file's
  // length as it is now, not as it last saw it, and learns the new length
  // for the reads that follow; a handle of a file another host removed
  // gives ESTALE.
  virtual int HandleStatus(FileHandle handle, FileStatus& status) = 0;

  // stat(2), or lstat(2) without `follow`, asking the file system itself
  // as HandleStatus does. Where the name's cached entry stands for a file
  // another host removed, this makes the kernel look the name up anew.
  virtual int Status(const std::string& name, bool follow, FileStatus& status) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // link(2): an existing `to` is EEXIST.
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // renameat2(2) with RENAME_NOREPLACE: an existing `to` is EEXIST; a file
  // system that cannot rename so answers EINVAL (or ENOSYS, ENOTSUP).
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& name) = 0;
  // utimensat(2) on the name itself (a link is not followed): the file's
  // modification time becomes now.
  virtual int TouchModified(const std::string& name) = 0;
  // fsync(2) of the folder: the names made, renamed or removed in it reach
  // the disk.
  virtual int SyncFolder(const std::string& folder) = 0;
  virtual int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) = 0;

  // An exclusive fcntl(2) record lock of the whole file, waited for until
  // `deadline`; ETIMEDOUT when it passes first.
  virtual int LockUntil(FileHandle handle, std::chrono::steady_clock::time_point deadline) = 0;

  // Waits, before a name that stayed stale is looked up again.
  virtual void Pause(std::chrono::milliseconds time) = 0;

  // The current time, in seconds since 1970 (time(2)): order dates and the
  // operator's ages of files are counted from it.
  virtual std::time_t Now() = 0;

  // The access rights a new data file gets: 0666 less the umask.
  virtual uint32_t DataFileAccess() = 0;
  // The account the process runs as (geteuid(2)): the owner of every file
  // it makes.
  virtual uint32_t ProcessOwner() = 0;
};

// The operating system's calls.
Platform& PosixPlatform();

}  // namespace bazaro

#endif  // BAZARO_FILES_PLATFORM_H_
