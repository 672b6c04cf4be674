#include "shopdata/cart.h"

#include <cerrno>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "files/file_system.h"
#include "shopdata/caller.h"
#include "shopdata/card_attempts.h"
#include "shopdata/item_writer.h"
#include "shopdata/shop_files.h"
#include "text/numbers.h"
#include "text/shop_error.h"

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

std::optional<CartContents> ReadCartIfPresent(FileSystem& files, const std::string& cart_file_name) {
  std::optional<std::string> bytes = files.ReadIfPresent(cart_file_name);
  if (!bytes) return std::nullopt;
  ItemReader reader(std::string_view(*bytes), cart_file_name);
  return ReadCartLines(reader);
}

CartContents ReadCartLines(FileSystem& files, const std::string& cart_file_name) {
  std::optional<CartContents> contents = ReadCartIfPresent(files, cart_file_name);
  if (!contents) RaiseFileError(ENOENT, cart_file_name);
  return std::move(*contents);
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

CartContents ConsolidatedContents(const CartContents& contents) {
  if (contents.ends_mid_line) Raise(kInputPastEnd);
  CartContents merged;
  if (int error = MergeCartLines(contents.lines, merged.lines)) Raise(static_cast<ErrorNumber>(error));
  return merged;
}

std::string CartStemOf(const std::string& cart_file_name) {
  std::string_view name = cart_file_name;
  if (name.size() > kCartFileSuffix.size() && name.ends_with(kCartFileSuffix)) {
    name.remove_suffix(kCartFileSuffix.size());
  }
  return std::string(name);
}

std::optional<CartContents> ConsolidateCartLocked(FileSystem& files, const std::string& cart_file_name) {
  std::optional<std::string> old_bytes = files.ReadIfPresent(cart_file_name);
  if (!old_bytes) return std::nullopt;  // nothing is created
  ItemReader reader(std::string_view(*old_bytes), cart_file_name);
  CartContents merged = ConsolidatedContents(ReadCartLines(reader));
  std::string bytes;
  for (const CartLine& line : merged.lines) bytes += ItemLine({line.item, line.quantity});
  if (bytes == *old_bytes) {
    files.Touch(cart_file_name);
  } else {
    files.ReplaceDurably(cart_file_name, bytes);
  }
  ItemReader consolidated(std::string_view(bytes), cart_file_name);
  return ReadCartLines(consolidated);
}

void ConsolidateCart(FileSystem& files, const std::string& cart_file_name) {
  CartLock lock(files, CartStemOf(cart_file_name));
  ConsolidateCartLocked(files, cart_file_name);
}

std::optional<CartContents> ConsolidateAndReadCart(FileSystem& files, const std::string& stem) {
  CartLock lock(files, stem);
  return ConsolidateCartLocked(files, CartFileName(stem));
}

bool CartMergesWith(const std::vector<CartLine>& lines, const CartLine& added) {
  std::vector<CartLine> merged;
  if (MergeCartLines(lines, merged) != 0) return true;
  std::vector<CartLine> with_added = lines;
  with_added.push_back(added);
  return MergeCartLines(with_added, merged) == 0;
}

void AppendCartLine(FileSystem& files, const std::string& cart_file_name, std::string_view line) {
  files.AppendWhole(cart_file_name, line);
}

void DeleteCart(FileSystem& files, const std::string& cart_file_name) { files.Remove(cart_file_name); }

void DeleteCartIfPresent(FileSystem& files, const std::string& cart_file_name) {
  if (files.Exists(cart_file_name)) files.Remove(cart_file_name);
}

void ForgetCartAfterOrder(FileSystem& files, const std::string& stem) {
  files.TryRemove(CartFileName(stem));
  files.TryRemove(CardAttemptFile(stem));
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
