#include "programs/bazaro-admin/sweep.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>

#include "files/file_system.h"
#include "shopdata/caller.h"
#include "shopdata/card_attempts.h"
#include "shopdata/shop_config.h"
#include "shopdata/shop_files.h"
#include "text/shop_error.h"

namespace bazaro::admin {

namespace {

// The caller's stem of a cart, card-attempt or lock file name; empty for
// any other name.
std::string CallerOf(std::string_view name) {
  ShopFileName parsed = ParseShopFileName(name);
  bool callers = parsed.kind == ShopFileKind::kCart || parsed.kind == ShopFileKind::kCardAttempts ||
                 parsed.kind == ShopFileKind::kCallerLock;
  return callers ? parsed.stem : std::string();
}

constexpr int64_t kDay = 24 * 60 * 60;
constexpr int64_t kTemporaryFileAge = 60 * 60;  // no request runs for an hour

class Sweeper {
 public:
  Sweeper(FileSystem& files, int days, bool dry_run, const std::function<void(const std::string&)>& removed)
      : files_(files), dry_run_(dry_run), removed_(removed) {
    now_ = files_.Now();
    idle_before_ = now_ - days * kDay;
    // The shop's own files, whatever their names look like.
    ShopConfig config = ReadShopConfig(files_, ConfigScope::kThroughFieldNames);
    std::string_view catalog = config.CatalogPath;
    if (catalog.substr(0, 2) == "./") catalog.remove_prefix(2);
    catalog_ = catalog;
  }

  SweepReport Run() {
    std::set<std::string> callers;
    std::vector<std::string> names = files_.ListFiles(".", "*");
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name == catalog_) continue;
      ShopFileName parsed = ParseShopFileName(name);
      if (parsed.kind == ShopFileKind::kTemporary) {
        Attempt(name, [&] {
          // A request's own temporary file is renamed away at any moment.
          std::optional<int64_t> changed = files_.ModifiedTime(name);
          if (changed && *changed < now_ - kTemporaryFileAge) RemovedIfThere(name);
        });
        continue;
      }
      std::string stem = CallerOf(name);
      if (!stem.empty()) callers.insert(stem);
    }
    for (const std::string& stem : callers) {
      Attempt(LockFileName(stem), [&] { SweepCaller(stem); });
    }
    return std::move(report_);
  }

 private:
  // Whether the file is missing or was last changed before the idle limit.
  bool Idle(const std::string& name) {
    std::optional<int64_t> changed = files_.ModifiedTime(name);
    return !changed || *changed < idle_before_;
  }

  void SweepCaller(const std::string& stem) {
    std::string cart = CartFileName(stem);
    std::string attempts = CardAttemptFile(stem);
    std::string lock_name = LockFileName(stem);
    if (dry_run_) {
      if (!Idle(cart) || !Idle(attempts)) return;
      for (const std::string& name : {cart, attempts, lock_name}) {
        if (files_.Exists(name)) removed_(name);
      }
      return;
    }
    // Decided and done under the caller's lock: a request that comes in
    // meanwhile waits, then finds the caller's files gone and starts anew.
    bool had_lock_file = files_.Exists(lock_name);
    std::unique_ptr<HeldLock> lock = files_.Lock(lock_name);
    if (!Idle(cart) || !Idle(attempts)) {
      // A lock file the sweep itself made goes again.
      if (!had_lock_file) files_.RemoveLockFile(*lock);
      return;
    }
    for (const std::string& name : {cart, attempts}) {
      if (files_.Exists(name)) Removed(name);
    }
    // Last, while still held: a request waiting on it then locks a new file.
    files_.RemoveLockFile(*lock);
    if (had_lock_file) removed_(lock_name);
  }

  void Removed(const std::string& name) {
    if (!dry_run_) files_.Remove(name);
    removed_(name);
  }

  // For a file no lock guards: one that is gone already is not reported.
  void RemovedIfThere(const std::string& name) {
    if (dry_run_ || files_.TryRemove(name)) removed_(name);
  }

  // Runs one step; a failure is noted and the sweep goes on.
  template <typename Step>
  void Attempt(const std::string& name, Step step) {
    try {
      step();
    } catch (const ShopError& error) {
      report_.failures.push_back(name + ": " + error.description());
    }
  }

  FileSystem& files_;
  bool dry_run_;
  const std::function<void(const std::string&)>& removed_;
  int64_t now_;
  int64_t idle_before_;
  std::string catalog_;  // the staff's own file, whatever its name looks like
  SweepReport report_;
};

}  // namespace

SweepReport SweepShop(FileSystem& files, int days, bool dry_run,
                      const std::function<void(const std::string&)>& removed) {
  return Sweeper(files, days, dry_run, removed).Run();
}

}  // namespace bazaro::admin
