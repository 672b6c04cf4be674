// The shop's files: the one place that asks the operating system for them.
// Every reader and writer of the shop's data goes through a FileSystem (the
// one a program's main procedure is handed, over the operating system, or a
// test's over a simulated platform), so what is promised about the files
// (whole lines, atomic replacement, durable orders, names that vanish under
// another web host) is kept here once.
//
// Names are relative to the working directory (the shop's folder) unless a
// caller passes a path. Every failure raises the file error of its errno
// (RaiseFileError), naming the file.
//
// The shop's own files: every file the programs write or trust (carts,
// card-attempt files, lock files, orders, notfound.log, the card key, their
// temporary files) is opened by its name alone, never through a symbolic
// link, and used only when it is a plain file with one name, owned by the
// account the process runs as. Anything else raises the permission-denied
// error naming the file, before a byte is read or written: the shop's
// folder is writable by the shop's group, and a link or a second name
// planted there would otherwise redirect a write or hand over a key. Only
// the files the staff keep by hand (bazaro.ini, the catalog) may be links
// or belong to another account; they are read through the functions that
// say so (FileTrust::kStaffFile, ReadStaffFile).
//
// Several hosts: a name another web host removed or replaced since this
// host's client cached it ("stale file handle", at the open or only at the
// first read or write through it) is looked up again, for up to about two
// seconds, before its error stands; lengths are asked of the file system,
// never of a client's cache. Under the caller's lock this reads and appends
// to the file as the other host left it.
//
// Durability: ReplaceDurably and PublishOnce return only after the new file
// and its name are on the disk (the file synced, then its folder).
// AppendWhole does not sync: a line added just before a power cut may be
// lost, never half kept.
#ifndef BAZARO_FILES_FILE_SYSTEM_H_
#define BAZARO_FILES_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bazaro {

class Platform;

// A file open for reading from its start; closed when the object goes away.
class ReadableFile {
 public:
  ReadableFile(Platform& platform, int handle, std::string name);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  // Reads up to `size` bytes into `buffer`; returns how many, 0 at the end.
  size_t Read(char* buffer, size_t size);

 private:
  Platform& platform_;
  int handle_;
  std::string name_;
};

// A caller's lock, held until the object goes away.
class HeldLock {
 public:
  HeldLock(Platform& platform, int handle, std::string name);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // The lock file's name.
  const std::string& name() const { return name_; }

 private:
  Platform& platform_;
  int handle_;
  std::string name_;
};

// Whose file a reader expects.
enum class FileTrust {
  kShopFile,   // one the programs make: checked as the shop's own (above)
  kStaffFile,  // bazaro.ini or the catalog: kept by the staff, links followed
};

// Who may read a file the shop publishes.
enum class FileAccess {
  kData,    // as any data file the programs create (0666 less the umask)
  kSecret,  // the owner alone (0600): the card key
};

// How long a caller waits for a lock another request holds.
inline constexpr int kLockWaitSeconds = 10;

class FileSystem {
 public:
  explicit FileSystem(Platform& platform) : platform_(platform) {}

  // Opens a file for reading. A missing file raises the file-not-found error;
  // a shop file that is not the shop's own the permission-denied error.
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& name, FileTrust trust);

  // The whole content of one of the shop's own files; a missing one raises
  // the file-not-found error.
  std::string ReadWholeFile(const std::string& name);
  // The same, empty when no file stands at the name. A name another web
  // host removed or replaced since this host last looked is looked up anew.
  // Reading stops once more than `max_bytes` are in: a longer file gives
  // its first max_bytes + 1 bytes, so the caller can tell and refuse it.
  std::optional<std::string> ReadIfPresent(const std::string& name, size_t max_bytes = SIZE_MAX);
  // The same for a file that must also be the owner's alone (mode 0600,
  // FileAccess::kSecret): any other access rights raise the
  // permission-denied error naming it.
  std::optional<std::string> ReadSecretIfPresent(const std::string& name);
  // The same for a file the staff keep (links followed, any owner).
  std::optional<std::string> ReadStaffFileIfPresent(const std::string& name, size_t max_bytes = SIZE_MAX);
  // The whole content of a file the staff keep; a missing one raises the
  // file-not-found error.
  std::string ReadStaffFile(const std::string& name);

  // Appends `bytes` with one write, creating the file when missing. On any
  // failure the file is left as it was (cut back to its old length, or
  // removed again when this call created it) and the error raised. A write
  // that met a file another host had removed or replaced is made again to
  // the file at the name.
  // Returns the file's length after the append, measured while still open.
  // Not synced.
  uint64_t AppendWhole(const std::string& name, std::string_view bytes);

  // Replaces (or creates) the file with `bytes`: written to a temporary file
  // in the same folder, synced, renamed over the name, and the folder
  // synced. A crash leaves the old file or the new one; the temporary file
  // is removed on any failure. An existing file keeps its access rights;
  // one of the shop's own files that is not the shop's own is left alone
  // and raises the permission-denied error. A staff file may belong to
  // another account (its access rights are taken through a link); the
  // name itself is replaced, never a link's target.
  void ReplaceDurably(const std::string& name, std::string_view bytes,
                      FileTrust trust = FileTrust::kShopFile);

  // Publishes a new file that never replaces another: written to a
  // temporary file, synced, renamed to `name` where the file system can
  // refuse a taken name (else linked to it and the temporary name removed),
  // the folder synced. When the name is taken, `next_name` (if given) is
  // asked for another and the same file is published there; without it, or
  // when it returns "", nothing is published. Returns the name published
  // under, or "" when none.
  std::string PublishOnce(const std::string& name, std::string_view bytes, FileAccess access,
                          const std::function<std::string()>& next_name = nullptr);

  // Removes the name; a missing file raises the file-not-found error.
  void Remove(const std::string& name);
  // Removes the name when it can; returns whether it did. Never raises.
  bool TryRemove(const std::string& name) noexcept;

  // Marks the file as changed now (its modification time), as a rewrite of
  // its own bytes would, without writing.
  void Touch(const std::string& name);

  // Removes the name and makes its removal durable (the folder synced).
  // A missing file is no error.
  void RemoveDurably(const std::string& name);

  // Whether any entry stands at the name (a dangling link counts).
  bool Exists(const std::string& name);

  // The file's last modification, in seconds since 1970; nothing when no
  // file stands at the name (another process may remove it at any moment).
  std::optional<int64_t> ModifiedTime(const std::string& name);

  // The names of the folder's entries that are not folders and match
  // `pattern` ignoring letter case (MatchesIgnoringCase), in the order the
  // folder delivers them.
  std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern);

  // Takes the exclusive lock of the lock file `name` (made when missing,
  // readable and writable by the owner and the shop's group whatever the
  // umask), waiting at most kLockWaitSeconds; a longer wait raises an
  // error naming the lock file. The file locked is always the one standing
  // at the name: a lock file removed (RemoveLockFile) while this caller
  // waited is made anew and locked.
  std::unique_ptr<HeldLock> Lock(const std::string& name);
  // The current time of the platform, in seconds since 1970.
  std::time_t Now();

  // Removes the lock file of a lock this process holds, for the operator's
  // sweep; a caller waiting for it then locks a new file of that name.
  void RemoveLockFile(const HeldLock& lock);

 private:
  // Reads the file at the name as `trust` asks; `access`, when given, the
  // access rights it must have.
  std::optional<std::string> ReadBytes(const std::string& name, FileTrust trust, std::optional<uint32_t> access,
                                       size_t max_bytes);
  // A new temporary file for `name` in its folder, written whole and synced.
  int WriteTemporary(const std::string& name, std::string_view bytes, uint32_t access, std::string& temporary);
  void SyncFolderOf(const std::string& name);

  Platform& platform_;
};

// The temporary name of a new file for `name`: "<name>.XXXXXX.tmp", the
// X's to be made unique (Platform::CreateUnique).
std::string TemporaryNameTemplate(const std::string& name);

// Whether the name is one of the temporary files this layer makes
// ("<name>.XXXXXX.tmp", six letters or digits). Only an abandoned one (a
// crash) outlives its call; no data file of the shop matches.
bool IsTemporaryFileName(std::string_view name);

// Whether `name` matches `pattern` as ListFiles matches.
bool MatchesIgnoringCase(std::string_view name, std::string_view pattern);

}  // namespace bazaro

#endif  // BAZARO_FILES_FILE_SYSTEM_H_
