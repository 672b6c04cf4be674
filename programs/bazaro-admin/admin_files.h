// The file operations of the operator's command, gathered in one place
// until the shop's file layer offers them.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_ADMIN_FILES_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_ADMIN_FILES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bazaro::admin {

class HeldLock {
 public:
  explicit HeldLock(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~HeldLock();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_;
};

class AdminFiles {
 public:
  std::string ReadWholeFile(const std::string& name);
  int64_t ModifiedTime(const std::string& name);
  bool Exists(const std::string& name);
  void Remove(const std::string& name);
  // Every name of the folder that is not a folder.
  std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern);
  std::unique_ptr<HeldLock> Lock(const std::string& name);
  void RemoveLockFile(HeldLock& lock);
  void ReplaceDurably(const std::string& name, std::string_view bytes);
};

AdminFiles& Files();
bool IsTemporaryFileName(std::string_view name);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_ADMIN_FILES_H_
