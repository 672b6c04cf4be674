#include "shopdata/item_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/shop_error.h"
#include "shopdata/numbers.h"

namespace bazaro {

void Item::AppendTo(std::string& line) const {
  if (is_number_) {
    line += NumberText(number_);
    return;
  }
  line += '"';
  if (shape_ == Shape::kAsIs) {
    line += text_;
  } else {
    for (char c : text_) {
      if (c == '"') {
        c = '\'';
      } else if ((c == '\r' || c == '\n') && shape_ == Shape::kCallerLine) {
        c = ' ';
      }
      line += c;
    }
  }
  line += '"';
}

std::string ItemLine(std::initializer_list<Item> items) {
  std::string line;
  bool first = true;
  for (const Item& item : items) {
    if (!first) line += ',';
    first = false;
    item.AppendTo(line);
  }
  line += "\r\n";
  return line;
}

ItemWriter::ItemWriter(const std::string& path, Mode mode) : path_(path) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kAppend ? O_APPEND : O_TRUNC);
  fd_ = open(path.c_str(), flags, 0666);
  if (fd_ < 0) RaiseFileError(errno, path);
}

ItemWriter::ItemWriter(int fd, std::string path) : path_(std::move(path)), fd_(fd) {}

ItemWriter::~ItemWriter() {
  if (fd_ >= 0) close(fd_);
}

void ItemWriter::WriteItems(std::initializer_list<Item> items) { WriteLine(ItemLine(items)); }

void ItemWriter::WriteLine(std::string_view bytes) {
  if (fd_ < 0) Raise(kBadFileNumber);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      // A line goes in whole or not at all: the part already written (the
      // disk filled up behind it) is cut off again, so no later line joins
      // a torn one.
      struct stat st;
      if (written > 0 && fstat(fd_, &st) == 0 && st.st_size >= static_cast<off_t>(written)) {
        int ignored = ftruncate(fd_, st.st_size - static_cast<off_t>(written));
        (void)ignored;
      }
      RaiseFileError(saved, path_);
    }
    written += static_cast<size_t>(n);
  }
}

void ItemWriter::Sync() {
  if (fd_ >= 0 && fsync(fd_) != 0) RaiseFileError(errno, path_);
}

void ItemWriter::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) RaiseFileError(errno, path_);
}

}  // namespace bazaro
