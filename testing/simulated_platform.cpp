/*
 * Implements the Platform file calls over an in-memory map from names to shared inodes. A second
 * map holds the names as of the last folder sync, and each inode keeps both its current bytes and
 * its last synced bytes. Every call first goes through Begin, or BeginOn for calls on a handle,
 * which counts the call and applies any armed crash point, one-shot failure or per-name failure
 * before any state changes. CutPower puts back the durable names and the synced bytes and drops
 * every handle. Handles are keys into a map of open files that share inodes, so names and handles
 * of the same inode all see the same bytes.
 */
#include "testing/simulated_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bazaro::testing {

void SimulatedPlatform::FailCall(int n, int error) {
  // fail_at_ is an absolute call number. With calls_ at 10, FailCall(1, EIO) fails call 11, and
  // since Begin compares for equality it fires only once.
  fail_at_ = calls_ + n;
  fail_error_ = error;
}

// With calls_ at 10, CrashAfter(2) lets calls 11 and 12 run and throws on call 13.
void SimulatedPlatform::CrashAfter(int n) { crash_after_ = calls_ + n; }

void SimulatedPlatform::FailCallsNaming(const std::string& name, int error, int count) {
  failing_name_ = name;
  failing_error_ = error;
  failing_count_ = count;
}

void SimulatedPlatform::StaleOpensOf(const std::string& name, int count) {
  stale_name_ = name;
  stale_opens_ = count;
}

void SimulatedPlatform::CutPower() {
  names_ = durable_names_;
  // Only inodes reachable from durable names survive, each with its synced bytes. Files known only
  // by unsynced names vanish with those names.
  for (auto& [name, inode] : names_) inode->data = inode->synced;
  handles_.clear();
  // A fail_at_ of 0 never matches, because Begin raises calls_ to at least 1 before it compares.
  fail_at_ = 0;
  crash_after_ = -1;
  failing_count_ = 0;
  stale_opens_ = 0;
}

void SimulatedPlatform::PutFile(const std::string& name, const std::string& bytes, std::optional<std::time_t> modified) {
  std::shared_ptr<Inode> inode = NewInode();
  // Setting both the current and the synced bytes, and both name maps, means a later CutPower
  // keeps this file exactly as it was put.
  inode->data = inode->synced = bytes;
  inode->modified = modified.value_or(now_);
  names_[name] = inode;
  durable_names_[name] = inode;
}

std::optional<std::string> SimulatedPlatform::FileBytes(const std::string& name) const {
  auto found = names_.find(name);
  if (found == names_.end()) return std::nullopt;
  return found->second->data;
}

std::optional<uint32_t> SimulatedPlatform::FileAccess(const std::string& name) const {
  auto found = names_.find(name);
  if (found == names_.end()) return std::nullopt;
  return found->second->access;
}

void SimulatedPlatform::SetOwner(const std::string& name, uint32_t owner) { names_.at(name)->owner = owner; }

void SimulatedPlatform::SetAccess(const std::string& name, uint32_t access) { names_.at(name)->access = access; }

std::vector<std::string> SimulatedPlatform::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, inode] : names_) names.push_back(name);
  return names;
}

int SimulatedPlatform::Begin(const std::string& name) {
  ++calls_;
  // The crash check comes first, so a call past the crash point throws even when a failure is
  // armed for it.
  if (crash_after_ >= 0 && calls_ > crash_after_) throw SimulatedCrash{};
  if (calls_ == fail_at_) return fail_error_;
  // An empty name never matches. Calls on handles and calls without a name therefore never use up
  // the count.
  if (failing_count_ > 0 && !name.empty() && name == failing_name_) {
    --failing_count_;
    return failing_error_;
  }
  return 0;
}

SimulatedPlatform::OpenFile* SimulatedPlatform::BeginOn(FileHandle handle, int& error) {
  error = Begin();
  if (error != 0) return nullptr;
  auto found = handles_.find(handle);
  if (found == handles_.end()) {
    error = EBADF;
    return nullptr;
  }
  // The stale mark is checked only after the call has been counted and has passed the injected
  // failures.
  if (found->second.stale) {
    error = ESTALE;
    return nullptr;
  }
  return &found->second;
}

std::shared_ptr<SimulatedPlatform::Inode> SimulatedPlatform::NewInode() {
  auto inode = std::make_shared<Inode>();
  inode->number = next_inode_++;
  inode->modified = now_;
  return inode;
}

void SimulatedPlatform::Fill(const Inode& inode, FileStatus& status) const {
  status = FileStatus();
  status.is_regular = true;
  status.owner = inode.owner;
  status.mode = inode.access;
  status.size = inode.data.size();
  status.inode = inode.number;
  status.modified = inode.modified;
  status.links = 0;
  // Counts the current names that point at this inode. The count is 0 for a file unlinked while
  // still open, and 2 after a Link.
  for (const auto& [name, named] : names_) status.links += named.get() == &inode;
}

int SimulatedPlatform::Open(const std::string& name, OpenMode mode, uint32_t access, FileHandle& handle) {
  if (int error = Begin(name)) return error;
  auto found = names_.find(name);
  bool create = mode == OpenMode::kAppendCreate || mode == OpenMode::kLockCreate;
  // The create modes refuse an existing name, as an exclusive create does.
  if (create && found != names_.end()) return EEXIST;
  if (!create && found == names_.end()) return ENOENT;
  OpenFile file;
  if (create) {
    file.inode = NewInode();
    // Clears the group and other write bits, as a umask of 022 would: 0666 becomes 0644.
    file.inode->access = access & ~022u;
    // The new name lives only in names_ until SyncFolder, so a power cut before then loses it.
    names_[name] = file.inode;
  } else {
    file.inode = found->second;
  }
  file.append = mode == OpenMode::kAppend || mode == OpenMode::kAppendCreate;
  // Only opens of an existing file can be made stale.
  if (!create && stale_opens_ > 0 && name == stale_name_) {
    --stale_opens_;
    file.stale = true;
  }
  handle = next_handle_++;
  handles_[handle] = file;
  return 0;
}

int SimulatedPlatform::CreateUnique(std::string& name, int suffix_length, FileHandle& handle) {
  if (int error = Begin()) return error;
  // Overwrites the six characters before the suffix. For "orderXXXXXX.tmp" with suffix_length 4, x
  // = 15 - 4 - 6 = 5.
  size_t x = name.size() - static_cast<size_t>(suffix_length) - 6;
  for (;;) {
    char unique[8];
    // Builds "Q" plus five digits of the counter modulo 100000; a counter of 42 gives "Q00042".
    // Six characters are copied into the name, and the counter moves on until a name is free.
    std::snprintf(unique, sizeof unique, "Q%05llu", static_cast<unsigned long long>(next_unique_++ % 100000));
    name.replace(x, 6, unique, 6);
    if (names_.count(name) == 0) break;
  }
  OpenFile file;
  file.inode = NewInode();
  file.inode->access = 0600;
  names_[name] = file.inode;
  handle = next_handle_++;
  handles_[handle] = file;
  return 0;
}

int SimulatedPlatform::Read(FileHandle handle, char* buffer, size_t size, size_t& got) {
  int error = 0;
  OpenFile* open = BeginOn(handle, error);
  if (open == nullptr) return error;
  OpenFile& file = *open;
  const std::string& data = file.inode->data;
  // A position at or past the end gives got = 0 and no error, as at end of file.
  got = file.position < data.size() ? std::min(size, data.size() - file.position) : 0;
  std::memcpy(buffer, data.data() + file.position, got);
  file.position += got;
  return 0;
}

int SimulatedPlatform::Write(FileHandle handle, const char* bytes, size_t size, size_t& written) {
  int error = 0;
  OpenFile* open = BeginOn(handle, error);
  if (open == nullptr) return error;
  OpenFile& file = *open;
  // A write limit makes callers see short writes. With LimitWrites(3), a 10-byte write reports 3
  // bytes written.
  written = write_limit_ > 0 ? std::min(size, write_limit_) : size;
  std::string& data = file.inode->data;
  // An append handle moves to the end before each write, so it does not overwrite bytes added
  // through another handle.
  if (file.append) file.position = data.size();
  // A position past the end pads the gap with NUL bytes before the new bytes are copied in.
  if (data.size() < file.position + written) data.resize(file.position + written);
  data.replace(file.position, written, bytes, written);
  file.position += written;
  file.inode->modified = now_;
  return 0;
}

int SimulatedPlatform::Truncate(FileHandle handle, uint64_t length) {
  int error = 0;
  OpenFile* open = BeginOn(handle, error);
  if (open == nullptr) return error;
  // Cuts the data or pads it with NUL bytes. The synced copy stays unchanged until Sync.
  open->inode->data.resize(length);
  open->inode->modified = now_;
  return 0;
}

int SimulatedPlatform::SetAccess(FileHandle handle, uint32_t access) {
  int error = 0;
  OpenFile* open = BeginOn(handle, error);
  if (open == nullptr) return error;
  open->inode->access = access;
  return 0;
}

int SimulatedPlatform::Sync(FileHandle handle) {
  int error = 0;
  OpenFile* open = BeginOn(handle, error);
  if (open == nullptr) return error;
  // Makes only the bytes durable. The file's name still needs SyncFolder.
  open->inode->synced = open->inode->data;
  return 0;
}

int SimulatedPlatform::Close(FileHandle handle) {
  // A process that has died closes nothing; and a close runs in the
  // destructors the crash unwinds through, where it cannot throw.
  if (crash_after_ >= 0 && calls_ >= crash_after_) {
    // The call is counted but the handle is not touched. From this point every other call would
    // throw, so Close becomes a no-op at the same moment.
    ++calls_;
    return 0;
  }
  int error = 0;
  BeginOn(handle, error);
  // An unknown handle returns EBADF untouched. An injected failure or ESTALE still erases the
  // handle and then returns the error.
  if (error == EBADF) return error;
  handles_.erase(handle);  // a failed close still closes
  return error;
}

int SimulatedPlatform::HandleStatus(FileHandle handle, FileStatus& status) {
  int error = 0;
  OpenFile* open = BeginOn(handle, error);
  if (open == nullptr) return error;
  Fill(*open->inode, status);
  return 0;
}

// The follow flag is ignored here, since every simulated file is reported as regular.
int SimulatedPlatform::Status(const std::string& name, bool, FileStatus& status) {
  if (int error = Begin(name)) return error;
  auto found = names_.find(name);
  if (found == names_.end()) return ENOENT;
  Fill(*found->second, status);
  return 0;
}

int SimulatedPlatform::Rename(const std::string& from, const std::string& to) {
  // Begin is given the target name, so FailCallsNaming on the target fails the rename. An existing
  // target name is replaced.
  if (int error = Begin(to)) return error;
  auto found = names_.find(from);
  if (found == names_.end()) return ENOENT;
  std::shared_ptr<Inode> inode = found->second;
  // Only names_ changes, so a power cut before SyncFolder brings the old name back.
  names_.erase(found);
  names_[to] = inode;
  return 0;
}

int SimulatedPlatform::Link(const std::string& from, const std::string& to) {
  if (int error = Begin(to)) return error;
  auto found = names_.find(from);
  if (found == names_.end()) return ENOENT;
  if (names_.count(to) != 0) return EEXIST;
  names_[to] = found->second;
  return 0;
}

int SimulatedPlatform::RenameNoReplace(const std::string& from, const std::string& to) {
  if (int error = Begin(to)) return error;
  // The call is counted before EINVAL is returned, so crash points and failures still apply to it.
  if (!rename_no_replace_) return EINVAL;
  auto found = names_.find(from);
  if (found == names_.end()) return ENOENT;
  if (names_.count(to) != 0) return EEXIST;
  std::shared_ptr<Inode> inode = found->second;
  names_.erase(found);
  names_[to] = inode;
  return 0;
}

int SimulatedPlatform::Unlink(const std::string& name) {
  if (int error = Begin(name)) return error;
  // Removes only the name. Open handles keep the inode alive through their shared pointers, and
  // durable_names_ keeps the name until SyncFolder.
  return names_.erase(name) == 1 ? 0 : ENOENT;
}

int SimulatedPlatform::TouchModified(const std::string& name) {
  if (int error = Begin(name)) return error;
  auto found = names_.find(name);
  if (found == names_.end()) return ENOENT;
  found->second->modified = now_;
  return 0;
}

int SimulatedPlatform::SyncFolder(const std::string&) {
  if (int error = Begin()) return error;
  // Makes every current name durable at once, including renames and removals. File bytes still
  // need Sync.
  durable_names_ = names_;
  return 0;
}

int SimulatedPlatform::ListFolder(const std::string&, std::vector<FolderEntry>& entries) {
  if (int error = Begin()) return error;
  // Appends the names in sorted map order without clearing `entries`.
  for (const auto& [name, inode] : names_) entries.push_back({name, false});
  return 0;
}

// The lock is always granted at once and the deadline is ignored. The call is only counted,
// checked for injected failures and checked for a valid, fresh handle.
int SimulatedPlatform::LockUntil(FileHandle handle, std::chrono::steady_clock::time_point) {
  int error = 0;
  BeginOn(handle, error);
  return error;
}

}  // namespace bazaro::testing
