#include "shopdata/card_attempts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/shop_error.h"
#include "shopdata/item_writer.h"

namespace bazaro {

namespace {

constexpr double kRecordBytes = 5;

double LengthInRecords(int fd, const std::string& name) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int saved = errno;
    close(fd);
    RaiseFileError(saved, name);
  }
  return static_cast<double>(st.st_size) / kRecordBytes;
}

}  // namespace

std::string CardAttemptFile(const std::string& stem) { return stem + ".bad"; }

double RecordCardAttempt(const std::string& stem) {
  std::string name = CardAttemptFile(stem);
  // O_APPEND puts the whole record at the end in one step, so records of
  // concurrent failures never overlap.
  int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) RaiseFileError(errno, name);
  std::string record = ItemLine({"1"});
  struct stat before;
  if (fstat(fd, &before) != 0) {
    int saved = errno;
    close(fd);
    RaiseFileError(saved, name);
  }
  ssize_t written;
  do {
    written = write(fd, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(record.size())) {
    int saved = written < 0 ? errno : ENOSPC;
    // Part of a record (the disk filled up) would spoil the count: cut off.
    if (written > 0 && ftruncate(fd, before.st_size) != 0) {
      // Nothing more can be done; the error below reports the failed write.
    }
    close(fd);
    RaiseFileError(saved, name);
  }
  double count = LengthInRecords(fd, name);
  if (close(fd) != 0 && errno != EINTR) RaiseFileError(errno, name);
  return count;
}

double CountCardAttempts(const std::string& stem) {
  std::string name = CardAttemptFile(stem);
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno, name);
  double count = LengthInRecords(fd, name);
  close(fd);
  return count;
}

void DeleteCardAttemptFile(const std::string& stem) {
  std::string name = CardAttemptFile(stem);
  if (unlink(name.c_str()) != 0) RaiseFileError(errno, name);
}

}  // namespace bazaro
