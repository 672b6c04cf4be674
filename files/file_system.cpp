#include "files/file_system.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "files/platform.h"
#include "text/letter_case.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

// A name another web host removed or replaced meets this host with "stale
// file handle" until its client's cached entry of the name expires (a FUSE
// mount's kernel and GlusterFS's own caches keep one for a second by
// default). The name is looked up again after each of these pauses, which
// together outlast that second; a first retry comes at once, for a client
// that looks the name up anew when told.
constexpr std::chrono::milliseconds kLookupPauses[] = {
    std::chrono::milliseconds(0),   std::chrono::milliseconds(20),  std::chrono::milliseconds(100),
    std::chrono::milliseconds(300), std::chrono::milliseconds(600), std::chrono::milliseconds(1000)};
constexpr int kLookups = 1 + static_cast<int>(std::size(kLookupPauses));

constexpr uint32_t kLockFileAccess = 0660;
constexpr uint32_t kSecretAccess = 0600;

bool IsStale(int error) { return error == ESTALE; }

// Whether the file is the shop's own: a plain file with this one name,
// owned by the account this process runs as.
bool IsShopsOwn(Platform& platform, const FileStatus& status) {
  return status.is_regular && status.links == 1 && status.owner == platform.ProcessOwner();
}

// A name that is a symbolic link (ELOOP from an open that follows none), a
// second name of another file or another account's file.
[[noreturn]] void RaiseNotShopsOwn(const std::string& name) {
  throw ShopError(kPermissionDenied,
                  "Permission denied (" + name + "): a link, or not a file of the shop's own account.");
}

// The open's error, raised: a link at the name as a file not the shop's own.
[[noreturn]] void RaiseOpenError(int error, const std::string& name) {
  if (error == ELOOP) RaiseNotShopsOwn(name);
  RaiseFileError(IsStale(error) ? ENOENT : error, name);
}

// The folder holding `name`: "." for a bare name.
std::string FolderOf(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// Writes all of `bytes`, write after write; 0 or the errno (ENOSPC for a
// write that takes nothing).
int WriteAll(Platform& platform, FileHandle handle, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t written = 0;
    int error = platform.Write(handle, bytes.data() + done, bytes.size() - done, written);
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (written == 0) return ENOSPC;
    done += written;
  }
  return 0;
}

// Closes a handle whose failure is already being reported.
void CloseQuietly(Platform& platform, FileHandle handle) { (void)platform.Close(handle); }

// Before the lookup numbered `lookup` (1 for the first retry) of a name
// that was stale: the pause, then a status of the name, which makes a
// client still holding the removed file's entry look the name up anew.
void LookAgain(Platform& platform, const std::string& name, int lookup) {
  platform.Pause(kLookupPauses[lookup - 1]);
  FileStatus ignored;
  (void)platform.Status(name, false, ignored);
}

// Runs `attempt` (a call on the name that returns 0 or an errno) until it
// returns an error that `again` does not ask to retry, looking the name up
// anew before each retry (LookAgain), at most kLookups times. Returns the
// last attempt's result: a stale handle still, when every lookup met one.
template <typename Attempt>
int WithFreshLookups(Platform& platform, const std::string& name, Attempt attempt, bool (*again)(int) = IsStale) {
  int error = 0;
  for (int lookup = 0; lookup < kLookups; ++lookup) {
    if (lookup > 0) LookAgain(platform, name, lookup);
    error = attempt();
    if (!again(error)) break;
  }
  return error;
}

}  // namespace

ReadableFile::ReadableFile(Platform& platform, int handle, std::string name)
    : platform_(platform), handle_(handle), name_(std::move(name)) {}

ReadableFile::~ReadableFile() { CloseQuietly(platform_, handle_); }

size_t ReadableFile::Read(char* buffer, size_t size) {
  for (;;) {
    size_t got = 0;
    int error = platform_.Read(handle_, buffer, size, got);
    if (error == 0) return got;
    if (error != EINTR) RaiseFileError(error, name_);
  }
}

HeldLock::HeldLock(Platform& platform, int handle, std::string name)
    : platform_(platform), handle_(handle), name_(std::move(name)) {}

HeldLock::~HeldLock() { CloseQuietly(platform_, handle_); }  // closing releases the lock

std::unique_ptr<ReadableFile> FileSystem::OpenForReading(const std::string& name, FileTrust trust) {
  bool shop_file = trust == FileTrust::kShopFile;
  std::unique_ptr<ReadableFile> file;
  int error = WithFreshLookups(platform_, name, [&] {
    FileHandle handle = -1;
    int error = platform_.Open(name, shop_file ? OpenMode::kRead : OpenMode::kReadFollowing, 0, handle);
    if (error != 0) return error;
    // The status finds a stale handle before the reader does, and gives a
    // client the file's present length to read up to.
    FileStatus status;
    error = platform_.HandleStatus(handle, status);
    if (error == 0 && shop_file && !IsShopsOwn(platform_, status)) {
      CloseQuietly(platform_, handle);
      RaiseNotShopsOwn(name);
    }
    if (error != 0) {
      CloseQuietly(platform_, handle);
      return error;
    }
    file = std::make_unique<ReadableFile>(platform_, handle, name);
    return 0;
  });
  if (error != 0) RaiseOpenError(error, name);
  return file;
}

std::optional<std::string> FileSystem::ReadIfPresent(const std::string& name, size_t max_bytes) {
  return ReadBytes(name, FileTrust::kShopFile, std::nullopt, max_bytes);
}

std::optional<std::string> FileSystem::ReadSecretIfPresent(const std::string& name) {
  return ReadBytes(name, FileTrust::kShopFile, kSecretAccess, SIZE_MAX);
}

std::optional<std::string> FileSystem::ReadStaffFileIfPresent(const std::string& name, size_t max_bytes) {
  return ReadBytes(name, FileTrust::kStaffFile, std::nullopt, max_bytes);
}

std::string FileSystem::ReadStaffFile(const std::string& name) {
  std::optional<std::string> bytes = ReadStaffFileIfPresent(name);
  if (!bytes) RaiseFileError(ENOENT, name);
  return std::move(*bytes);
}

std::optional<std::string> FileSystem::ReadBytes(const std::string& name, FileTrust trust,
                                                 std::optional<uint32_t> access, size_t max_bytes) {
  bool shop_file = trust == FileTrust::kShopFile;
  std::optional<std::string> result;
  int error = WithFreshLookups(platform_, name, [&] {
    FileHandle handle = -1;
    int error = platform_.Open(name, shop_file ? OpenMode::kRead : OpenMode::kReadFollowing, 0, handle);
    if (error == ENOENT) return 0;  // no file: nothing read
    if (error != 0) return error;
    std::string bytes;
    char block[16384];
    // The present length, for a client that would stop reading at the end
    // it last knew (lines another host appended since would be missed).
    FileStatus status;
    error = platform_.HandleStatus(handle, status);
    if (error == 0 && shop_file && (!IsShopsOwn(platform_, status) || (access && status.mode != *access))) {
      CloseQuietly(platform_, handle);
      RaiseNotShopsOwn(name);
    }
    while (error == 0) {
      size_t got = 0;
      error = platform_.Read(handle, block, sizeof block, got);
      if (error == EINTR) {
        error = 0;
        continue;
      }
      if (error != 0 || got == 0) break;
      bytes.append(block, got);
      if (bytes.size() > max_bytes) {
        bytes.resize(max_bytes + 1);
        break;
      }
    }
    CloseQuietly(platform_, handle);
    if (error == 0) result = std::move(bytes);
    return error;  // a stale handle: replaced under this host, read anew
  });
  if (error != 0) RaiseOpenError(error, name);
  return result;
}

std::string FileSystem::ReadWholeFile(const std::string& name) {
  std::optional<std::string> bytes = ReadIfPresent(name);
  if (!bytes) RaiseFileError(ENOENT, name);
  return std::move(*bytes);
}

uint64_t FileSystem::AppendWhole(const std::string& name, std::string_view bytes) {
  uint64_t length = 0;
  // A file made by another request between the two opens is opened anew.
  auto stale_or_made_meanwhile = [](int error) { return IsStale(error) || error == EEXIST; };
  int error = WithFreshLookups(platform_, name, [&] {
    FileHandle handle = -1;
    bool created = false;
    int error = platform_.Open(name, OpenMode::kAppend, 0, handle);
    if (error == ENOENT) {
      error = platform_.Open(name, OpenMode::kAppendCreate, 0666, handle);
      created = error == 0;
    }
    if (error != 0) return error;

    FileStatus before;
    error = platform_.HandleStatus(handle, before);
    if (error == 0 && !IsShopsOwn(platform_, before)) {
      CloseQuietly(platform_, handle);  // nothing written
      RaiseNotShopsOwn(name);
    }
    bool measured = error == 0;
    if (error == 0) error = WriteAll(platform_, handle, bytes);
    FileStatus after;
    if (error == 0) error = platform_.HandleStatus(handle, after);
    if (IsStale(error)) {
      // The name stood for a file another host has removed or replaced:
      // what reached that file is in no file of the shop, so the whole
      // line goes to the file at the name now.
      CloseQuietly(platform_, handle);
      return error;
    }
    if (error != 0) {
      // A part of a line (the disk filled up behind it) would join the next
      // one: the file goes back to what it was.
      if (created) {
        (void)platform_.Unlink(name);
      } else if (measured) {
        (void)platform_.Truncate(handle, before.size);
      }
      CloseQuietly(platform_, handle);
      RaiseFileError(error, name);
    }
    error = platform_.Close(handle);
    if (IsStale(error)) return error;  // a write held back until the close met a removed file
    if (error != 0 && error != EINTR) {
      // The close reports a write that failed late (a network file system):
      // the line may be in the file or not, so it is taken out again.
      if (created) {
        (void)platform_.Unlink(name);
      } else if (platform_.Open(name, OpenMode::kAppend, 0, handle) == 0) {
        (void)platform_.Truncate(handle, before.size);
        CloseQuietly(platform_, handle);
      }
      RaiseFileError(error, name);
    }
    length = after.size;
    return 0;
  }, stale_or_made_meanwhile);
  if (error != 0) RaiseOpenError(error, name);
  return length;
}

int FileSystem::WriteTemporary(const std::string& name, std::string_view bytes, uint32_t access,
                               std::string& temporary) {
  temporary = TemporaryNameTemplate(name);
  FileHandle handle = -1;
  int error = platform_.CreateUnique(temporary, 4, handle);
  if (error != 0) {
    temporary.clear();
    return error;
  }
  error = platform_.SetAccess(handle, access);
  if (error == 0) error = WriteAll(platform_, handle, bytes);
  if (error == 0) error = platform_.Sync(handle);
  int closed = platform_.Close(handle);
  if (error == 0 && closed != EINTR) error = closed;
  if (error != 0) {
    (void)platform_.Unlink(temporary);
    temporary.clear();
  }
  return error;
}

void FileSystem::SyncFolderOf(const std::string& name) {
  int error = platform_.SyncFolder(FolderOf(name));
  // A file system that cannot sync a folder (some network and FUSE ones)
  // says so with EINVAL: there the name is as durable as it can be made.
  if (error != 0 && error != EINVAL && error != ENOTSUP) RaiseFileError(error, FolderOf(name));
}

void FileSystem::ReplaceDurably(const std::string& name, std::string_view bytes, FileTrust trust) {
  // For a shop file the name itself is looked at: a link planted there is
  // refused, not replaced, and its target is never read or written.
  bool shop_file = trust == FileTrust::kShopFile;
  FileStatus old;
  bool exists = platform_.Status(name, !shop_file, old) == 0;
  if (exists && shop_file && !IsShopsOwn(platform_, old)) RaiseNotShopsOwn(name);
  uint32_t access = exists ? old.mode : platform_.DataFileAccess();
  std::string temporary;
  if (int error = WriteTemporary(name, bytes, access, temporary)) RaiseFileError(error, name);
  if (int error = platform_.Rename(temporary, name)) {
    (void)platform_.Unlink(temporary);
    RaiseFileError(error, name);
  }
  SyncFolderOf(name);
}

std::string FileSystem::PublishOnce(const std::string& name, std::string_view bytes, FileAccess access,
                                    const std::function<std::string()>& next_name) {
  uint32_t mode = access == FileAccess::kSecret ? kSecretAccess : platform_.DataFileAccess();
  std::string temporary;
  if (int error = WriteTemporary(name, bytes, mode, temporary)) RaiseFileError(error, name);
  std::string target = name;
  // Renamed to its name where the file system can refuse a taken name, so
  // the published file has one name at every moment (a file of the shop
  // with two is refused as planted). Elsewhere it is linked and its
  // temporary name removed after.
  bool linked = false;
  try {
    for (;;) {
      int error = platform_.RenameNoReplace(temporary, target);
      if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        error = platform_.Link(temporary, target);
        linked = error == 0;
      }
      if (error == 0) break;
      if (error != EEXIST) RaiseFileError(error, target);
      target = next_name ? next_name() : std::string();
      if (target.empty()) break;
    }
  } catch (...) {
    (void)platform_.Unlink(temporary);
    throw;
  }
  // A temporary file that cannot be removed is a crash leftover for the
  // operator's sweep; the published file stands.
  if (linked || target.empty()) (void)platform_.Unlink(temporary);
  if (target.empty()) return target;
  // The new name and the temporary one's removal reach the disk together.
  // A name that cannot be made durable is taken back: nothing is
  // acknowledged that a power cut could lose.
  try {
    SyncFolderOf(target);
  } catch (...) {
    (void)platform_.Unlink(target);
    throw;
  }
  return target;
}

void FileSystem::Remove(const std::string& name) {
  int error = WithFreshLookups(platform_, name, [&] { return platform_.Unlink(name); });
  if (error != 0) RaiseFileError(IsStale(error) ? ENOENT : error, name);
}

void FileSystem::RemoveDurably(const std::string& name) {
  int error = WithFreshLookups(platform_, name, [&] { return platform_.Unlink(name); });
  if (error != 0 && error != ENOENT && !IsStale(error)) RaiseFileError(error, name);
  SyncFolderOf(name);
}

bool FileSystem::TryRemove(const std::string& name) noexcept {
  return WithFreshLookups(platform_, name, [&] { return platform_.Unlink(name); }) == 0;
}

void FileSystem::Touch(const std::string& name) {
  int error = WithFreshLookups(platform_, name, [&] { return platform_.TouchModified(name); });
  if (error != 0) RaiseFileError(IsStale(error) ? ENOENT : error, name);
}

bool FileSystem::Exists(const std::string& name) {
  FileStatus status;
  // A name that stays stale is gone.
  return WithFreshLookups(platform_, name, [&] { return platform_.Status(name, false, status); }) == 0;
}

std::optional<int64_t> FileSystem::ModifiedTime(const std::string& name) {
  FileStatus status;
  int error = WithFreshLookups(platform_, name, [&] { return platform_.Status(name, false, status); });
  if (error == ENOENT || IsStale(error)) return std::nullopt;
  if (error != 0) RaiseFileError(error, name);
  return status.modified;
}

std::vector<std::string> FileSystem::ListFiles(const std::string& folder, std::string_view pattern) {
  std::vector<FolderEntry> entries;
  if (int error = platform_.ListFolder(folder, entries)) RaiseFileError(error, folder);
  std::vector<std::string> names;
  for (FolderEntry& entry : entries) {
    if (!entry.is_folder && MatchesIgnoringCase(entry.name, pattern)) names.push_back(std::move(entry.name));
  }
  return names;
}

std::unique_ptr<HeldLock> FileSystem::Lock(const std::string& name) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitSeconds);
  auto time_out = [&] {
    throw ShopError(kPathFileAccess,
                    "Lock not granted within " + std::to_string(kLockWaitSeconds) + " seconds (" + name + ").");
  };
  int stale = 0;  // lookups in a row that met a removed file
  for (;;) {
    if (stale > 0) {
      if (std::chrono::steady_clock::now() >= deadline) time_out();
      LookAgain(platform_, name, std::min(stale, kLookups - 1));
    }
    FileHandle handle = -1;
    int error = platform_.Open(name, OpenMode::kLock, 0, handle);
    if (error == ENOENT) {
      error = platform_.Open(name, OpenMode::kLockCreate, kLockFileAccess, handle);
      if (error == EEXIST) continue;
      // Every account of the shop's group may lock it, whatever the umask.
      if (error == 0) (void)platform_.SetAccess(handle, kLockFileAccess);
    }
    if (IsStale(error)) {
      ++stale;
      continue;
    }
    if (error != 0) RaiseOpenError(error, name);

    error = platform_.LockUntil(handle, deadline);
    if (error == ETIMEDOUT) {
      CloseQuietly(platform_, handle);
      time_out();
    }
    // The operator's sweep may have removed the file while this caller
    // waited for it: then the lock guards nothing, and the file at the name
    // (made anew by another caller, or by this one) is locked instead. Both
    // statuses ask the file system, not a client's cache of it.
    FileStatus held;
    FileStatus named;
    if (error == 0) error = platform_.HandleStatus(handle, held);
    // A lock file removed meanwhile has no name left; one with a second
    // name, or not the shop's own, was planted.
    if (error == 0 && held.links > 0 && !IsShopsOwn(platform_, held)) {
      CloseQuietly(platform_, handle);
      RaiseNotShopsOwn(name);
    }
    int lookup = error == 0 ? platform_.Status(name, false, named) : 0;
    if (error == 0 && lookup == 0 && held.links > 0 && held.device == named.device && held.inode == named.inode) {
      return std::make_unique<HeldLock>(platform_, handle, name);
    }
    CloseQuietly(platform_, handle);
    if (IsStale(error) || IsStale(lookup)) {
      ++stale;
      continue;
    }
    if (error != 0) RaiseFileError(error, name);
    if (lookup != 0 && lookup != ENOENT) RaiseFileError(lookup, name);
    stale = 0;
  }
}

void FileSystem::RemoveLockFile(const HeldLock& lock) { Remove(lock.name()); }

std::time_t FileSystem::Now() { return platform_.Now(); }

std::string TemporaryNameTemplate(const std::string& name) { return name + ".XXXXXX.tmp"; }

bool IsTemporaryFileName(std::string_view name) {
  auto is_unique_part = [](std::string_view part) {
    if (part.size() != 6) return false;
    for (char c : part) {
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
  };
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() > 1 + 7 + kSuffix.size() && name.ends_with(kSuffix)) {
    std::string_view rest = name.substr(0, name.size() - kSuffix.size());
    if (rest[rest.size() - 7] == '.' && is_unique_part(rest.substr(rest.size() - 6))) return true;
  }
  return false;
}

bool MatchesIgnoringCase(std::string_view name, std::string_view pattern) {
  if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.')) return false;
  // Greedy match with one step back to the last "*".
  size_t n = 0;
  size_t p = 0;
  size_t star = std::string_view::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || LowerLetter(pattern[p]) == LowerLetter(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace bazaro
