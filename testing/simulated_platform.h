// A file system in memory behind the file layer, for unit tests: one
// folder, calls that fail on demand, and a power cut that loses whatever
// was not synced, file data and names alike (a name made, renamed or
// removed counts only once its folder has been synced).
#ifndef BAZARO_TESTING_SIMULATED_PLATFORM_H_
#define BAZARO_TESTING_SIMULATED_PLATFORM_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/platform.h"

namespace bazaro::testing {

// Thrown by a call after the crash point: the process dies there.
struct SimulatedCrash {};

class SimulatedPlatform : public Platform {
 public:
  // The n-th call from now (1: the next one) fails with `error`, doing nothing.
  void FailCall(int n, int error);
  // Every call after the next n throws SimulatedCrash (but Close, which
  // then does nothing).
  void CrashAfter(int n);
  // The next `count` calls that name `name` fail with `error` (ESTALE: the
  // name was removed or replaced by another host since this one looked).
  void FailCallsNaming(const std::string& name, int error, int count);
  // The next `count` opens of `name` succeed, but every later call on such
  // a handle fails with ESTALE, as on a client that opens through a cached
  // entry of a file another host has since removed or replaced (and only
  // finds out at the first read, write or status).
  void StaleOpensOf(const std::string& name, int count);
  // At most this many bytes go in one write (0: no limit).
  void LimitWrites(size_t bytes) { write_limit_ = bytes; }
  // The power fails: unsynced data and unsynced names are lost, every
  // handle is gone, and failures and crashes are disarmed.
  void CutPower();
  // Calls made so far.
  int calls() const { return calls_; }
  // The time the layer paused for, all together.
  std::chrono::milliseconds paused() const { return paused_; }

  // A file put in place as if long ago: synced, its name durable, last
  // changed at `modified` (else now).
  void PutFile(const std::string& name, const std::string& bytes, std::optional<std::time_t> modified = std::nullopt);
  std::optional<std::string> FileBytes(const std::string& name) const;
  std::optional<uint32_t> FileAccess(const std::string& name) const;
  // Gives the file another owner or other access rights, as another
  // account of the shop's group could have planted it.
  void SetOwner(const std::string& name, uint32_t owner);
  void SetAccess(const std::string& name, uint32_t access);
  // Every name, sorted.
  std::vector<std::string> Names() const;
  int OpenHandles() const { return static_cast<int>(handles_.size()); }

  int Open(const std::string& name, OpenMode mode, uint32_t access, FileHandle& handle) override;
  int CreateUnique(std::string& name, int suffix_length, FileHandle& handle) override;
  int Read(FileHandle handle, char* buffer, size_t size, size_t& got) override;
  int Write(FileHandle handle, const char* bytes, size_t size, size_t& written) override;
  int Truncate(FileHandle handle, uint64_t length) override;
  int SetAccess(FileHandle handle, uint32_t access) override;
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;
  int HandleStatus(FileHandle handle, FileStatus& status) override;
  int Status(const std::string& name, bool follow, FileStatus& status) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  // RenameNoReplace answers EINVAL, as on a file system without it.
  void WithoutRenameNoReplace() { rename_no_replace_ = false; }
  int Unlink(const std::string& name) override;
  int TouchModified(const std::string& name) override;
  int SyncFolder(const std::string& folder) override;
  int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override;
  int LockUntil(FileHandle handle, std::chrono::steady_clock::time_point deadline) override;
  void Pause(std::chrono::milliseconds time) override { paused_ += time; }
  std::time_t Now() override { return now_; }
  // The time Now() gives from here on.
  void SetNow(std::time_t now) { now_ = now; }
  uint32_t DataFileAccess() override { return 0644; }
  uint32_t ProcessOwner() override { return kOwner; }
  // The account the simulated process runs as, owner of every file.
  static constexpr uint32_t kOwner = 1000;

 private:
  struct Inode {
    uint64_t number = 0;
    std::string data;
    std::string synced;
    uint32_t access = 0644;
    std::time_t modified = 0;
    uint32_t owner = kOwner;
  };
  struct OpenFile {
    std::shared_ptr<Inode> inode;
    size_t position = 0;
    bool append = false;
    bool stale = false;
  };
  // Counts the call; 0 to go on, or the errno it fails with.
  int Begin(const std::string& name = "");
  // The same for a call on a handle: the open file, or nullptr with the
  // errno in `error`.
  OpenFile* BeginOn(FileHandle handle, int& error);
  std::shared_ptr<Inode> NewInode();
  void Fill(const Inode& inode, FileStatus& status) const;

  std::map<std::string, std::shared_ptr<Inode>> names_;
  std::map<std::string, std::shared_ptr<Inode>> durable_names_;
  std::map<FileHandle, OpenFile> handles_;
  FileHandle next_handle_ = 3;
  uint64_t next_inode_ = 1;
  uint64_t next_unique_ = 0;
  int calls_ = 0;
  int fail_at_ = 0;
  int fail_error_ = 0;
  int crash_after_ = -1;
  std::string failing_name_;
  int failing_error_ = 0;
  int failing_count_ = 0;
  size_t write_limit_ = 0;
  bool rename_no_replace_ = true;
  std::string stale_name_;
  int stale_opens_ = 0;
  std::chrono::milliseconds paused_{0};
  std::time_t now_ = 1767268800;  // 2026-01-01 12:00 UTC
};

}  // namespace bazaro::testing

#endif  // BAZARO_TESTING_SIMULATED_PLATFORM_H_
