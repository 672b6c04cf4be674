#include "shopdata/cart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "runtime/shop_error.h"
#include "shopdata/caller.h"
#include "shopdata/item_writer.h"
#include "shopdata/numbers.h"

namespace bazaro {

namespace {

// The number a merge takes an item or quantity as: a bare number as it is,
// a text read as a decimal number, an empty (or all-blank) one as 0.
std::optional<double> MergeNumber(const ItemValue& value) {
  if (value.is_number) return value.number;
  if (value.text.find_first_not_of(' ') == std::string::npos) return 0.0;
  return WholeTextNumber(value.text);
}

// The nearest 16-bit whole number, a half to even; false when it does not fit.
bool Fit16(double value, int16_t& out) {
  double whole = std::nearbyint(value);
  if (!(whole >= -32768.0 && whole <= 32767.0)) return false;
  out = static_cast<int16_t>(whole);
  return true;
}

// The whole number the item is when it can equal a key at all.
std::optional<int> IntegralKey(double value) {
  if (value != std::floor(value) || value < -32768.0 || value > 32767.0) return std::nullopt;
  return static_cast<int>(value);
}

// Adds a quantity into a running total as the merge does: the sum, rounded
// to 16 bits. Returns 0 or the error number.
int AddQuantity(const ItemValue& quantity, int16_t& total) {
  std::optional<double> number = MergeNumber(quantity);
  if (!number) return kTypeMismatch;
  if (!Fit16(*number + total, total)) return kOverflow;
  return 0;
}

// Removes a temporary file unless it has been renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string name) : name_(std::move(name)) {}
  ~TemporaryFile() {
    if (!name_.empty()) unlink(name_.c_str());
  }
  void Kept() { name_.clear(); }

 private:
  std::string name_;
};

// Replaces the file with these bytes: written whole to a temporary file in
// the same directory, flushed, then renamed over the old one.
void ReplaceFile(const std::string& name, std::string_view bytes) {
  std::string temporary = name + ".XXXXXX.tmp";
  int fd = mkstemps(temporary.data(), 4);
  if (fd < 0) RaiseFileError(errno, name);
  TemporaryFile guard(temporary);
  ItemWriter writer(fd, temporary);
  struct stat old;
  if (stat(name.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);  // the cart keeps its access rights
  if (!bytes.empty()) writer.WriteLine(bytes);
  writer.Sync();
  writer.Close();
  if (rename(temporary.c_str(), name.c_str()) != 0) RaiseFileError(errno, name);
  guard.Kept();
}

// The whole content of a file.
std::string ReadWholeFile(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno, name);
  std::string bytes;
  char block[16384];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n > 0) {
      bytes.append(block, static_cast<size_t>(n));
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

// Writes a file's own bytes over it again. Every byte stays what it was at
// every moment, so no crash can harm the file and nothing needs flushing.
void OverwriteInPlace(const std::string& name, std::string_view bytes) {
  int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno, name);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = n < 0 ? errno : ENOSPC;
      close(fd);
      RaiseFileError(saved, name);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && errno != EINTR) RaiseFileError(errno, name);
}

}  // namespace

CartContents ReadCartLines(ItemReader& reader) {
  CartContents contents;
  while (!reader.AtEnd()) {
    CartLine line;
    line.item = reader.ReadValue();
    if (reader.AtEnd()) {
      contents.ends_mid_line = true;
      break;
    }
    line.quantity = reader.ReadValue();
    contents.lines.push_back(std::move(line));
  }
  reader.Close();
  return contents;
}

CartContents ReadCartLines(const std::string& cart_file_name) {
  ItemReader reader(cart_file_name);
  return ReadCartLines(reader);
}

int MergeCartLines(const std::vector<CartLine>& lines, std::vector<CartLine>& merged) {
  merged.clear();
  const size_t n = lines.size();
  std::vector<double> item_number(n);
  std::optional<size_t> first_text;  // the first item that is not a number
  for (size_t i = 0; i < n; ++i) {
    std::optional<double> number = MergeNumber(lines[i].item);
    if (!number) {
      first_text = i;
      break;
    }
    item_number[i] = *number;
  }

  if (first_text) {
    // The first line compares its key with every later item, so the merge
    // fails within that first step: replay it to meet the same error first.
    if (*first_text == 0) return kTypeMismatch;
    int16_t key;
    if (!Fit16(item_number[0], key)) return kOverflow;
    int16_t total = 0;
    if (int error = AddQuantity(lines[0].quantity, total)) return error;
    for (size_t j = 1; j < *first_text; ++j) {
      if (item_number[j] == key) {
        if (int error = AddQuantity(lines[j].quantity, total)) return error;
      }
    }
    return kTypeMismatch;
  }

  // Lines by the whole number their item is; only those can equal a key.
  std::unordered_map<int, std::vector<size_t>> lines_of;
  for (size_t i = 0; i < n; ++i) {
    if (std::optional<int> key = IntegralKey(item_number[i])) lines_of[*key].push_back(i);
  }
  // Once a line has gathered a key's later lines, every line behind it with
  // that item is spent: a later line of the same key finds nothing to add.
  std::unordered_set<int> gathered;
  std::vector<bool> spent(n, false);
  std::vector<int16_t> totals(n, 0);
  for (size_t i = 0; i < n; ++i) {
    int16_t key;
    if (!Fit16(item_number[i], key)) return kOverflow;
    int16_t total = 0;
    if (!spent[i]) {
      if (int error = AddQuantity(lines[i].quantity, total)) return error;
    }
    if (gathered.insert(key).second) {
      auto found = lines_of.find(key);
      if (found != lines_of.end()) {
        for (size_t j : found->second) {
          if (j <= i || spent[j]) continue;
          if (int error = AddQuantity(lines[j].quantity, total)) return error;
          spent[j] = true;
        }
      }
    }
    totals[i] = total;
  }

  for (size_t i = 0; i < n; ++i) {
    if (totals[i] <= 0) continue;
    CartLine line;
    line.item = lines[i].item;
    line.quantity.is_number = true;
    line.quantity.number = totals[i];
    line.quantity.text = NumberText(totals[i]);
    merged.push_back(std::move(line));
  }
  return 0;
}

std::string CartStemOf(const std::string& cart_file_name) {
  std::string_view name = cart_file_name;
  if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") name.remove_suffix(4);
  return std::string(name);
}

void ConsolidateCartLocked(const std::string& cart_file_name) {
  if (!FileExists(cart_file_name)) return;  // nothing is created
  std::string old_bytes = ReadWholeFile(cart_file_name);
  ItemReader reader(std::string_view(old_bytes), cart_file_name);
  CartContents contents = ReadCartLines(reader);
  if (contents.ends_mid_line) Raise(kInputPastEnd);
  std::vector<CartLine> merged;
  if (int error = MergeCartLines(contents.lines, merged)) Raise(static_cast<ErrorNumber>(error));
  std::string bytes;
  for (const CartLine& line : merged) bytes += ItemLine({line.item, line.quantity});
  if (bytes == old_bytes) {
    OverwriteInPlace(cart_file_name, bytes);
  } else {
    ReplaceFile(cart_file_name, bytes);
  }
}

void ConsolidateCart(const std::string& cart_file_name) {
  CartLock lock(CartStemOf(cart_file_name));
  ConsolidateCartLocked(cart_file_name);
}

std::optional<CartContents> ConsolidateAndReadCart(const std::string& stem) {
  std::string cart = stem + ".txt";
  CartLock lock(stem);
  ConsolidateCartLocked(cart);
  if (!FileExists(cart)) return std::nullopt;
  return ReadCartLines(cart);
}

bool CartMergesWith(const std::vector<CartLine>& lines, const CartLine& added) {
  std::vector<CartLine> merged;
  if (MergeCartLines(lines, merged) != 0) return true;
  std::vector<CartLine> with_added = lines;
  with_added.push_back(added);
  return MergeCartLines(with_added, merged) == 0;
}

void AppendCartLine(const std::string& cart_file_name, std::string_view line) {
  bool existed = FileExists(cart_file_name);
  int fd = open(cart_file_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) RaiseFileError(errno, cart_file_name);
  struct stat before;
  if (fstat(fd, &before) != 0) {
    int saved = errno;
    close(fd);
    RaiseFileError(saved, cart_file_name);
  }
  ssize_t written;
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(line.size())) {
    int saved = written < 0 ? errno : ENOSPC;
    if (ftruncate(fd, before.st_size) != 0) {
      // Nothing more can be done; the error below reports the failed write.
    }
    close(fd);
    if (!existed) unlink(cart_file_name.c_str());
    RaiseFileError(saved, cart_file_name);
  }
  if (close(fd) != 0 && errno != EINTR) RaiseFileError(errno, cart_file_name);
}

bool IsWholeNumberText(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return false;
  size_t end = text.find_last_not_of(' ');
  std::string_view body = text.substr(begin, end - begin + 1);
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  if (body.empty()) return false;
  for (char c : body) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace bazaro
