#include "shopdata/card_key_rotation.h"

#include <sodium.h>

#include <optional>

#include "files/file_system.h"
#include "shopdata/item_reader.h"
#include "shopdata/order_file.h"
#include "shopdata/order_listing.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

// The folder a file of this path lies in.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `name` in the folder of `path`.
std::string Beside(const std::string& path, const std::string& name) {
  std::string folder = FolderOf(path);
  return folder == "." && path.find('/') == std::string::npos ? name : folder + "/" + name;
}

// The shop's current key, made on first need. A key that has gone missing
// while orders hold numbers sealed with it is not made again: those numbers
// could never be read, and the missing file is raised so that it can be
// restored from the backup.
CardKey LoadOrMakeKey(FileSystem& files, const std::string& path) {
  if (std::optional<CardKey> key = ReadCardKey(files, path)) return *key;
  if (AnyOrderHoldsSealedNumber(files, FolderOf(path))) RaiseFileError(ENOENT, path);
  return PublishCardKey(files, path);
}

}  // namespace

bool AnyOrderHoldsSealedNumber(FileSystem& files, const std::string& directory) {
  const std::string number_line = "\"" + std::string(CardNumberField().label) + "\",\"";
  for (const std::string& name : ListOrderFiles(files, directory)) {
    ItemReader order(files, directory == "." ? name : directory + "/" + name);
    while (!order.AtEnd()) {
      std::string_view line = order.ReadLineView();
      if (line.starts_with(number_line) && IsSealedNumber(line.substr(number_line.size()))) return true;
    }
  }
  return false;
}

std::string SealCardNumber(FileSystem& files, std::string_view number, const std::string& key_path) {
  if (number.empty()) return "";
  if (std::optional<CardKey> next = ReadCardKey(files, NextCardKeyFile(key_path))) return SealWithKey(*next, number);
  return SealWithKey(LoadOrMakeKey(files, key_path), number);
}

KeyMade MakeCardKey(FileSystem& files, const std::string& key_path) {
  if (std::optional<CardKey> key = ReadCardKey(files, key_path)) return {false, key->id()};
  return {true, LoadOrMakeKey(files, key_path).id()};
}

KeyRotation RotateCardKey(FileSystem& files, const std::function<void(const std::string&)>& resealed,
                          const std::string& key_path) {
  KeyRotation report;
  CardKeysOnDisk keys;
  keys.current = ReadCardKey(files, key_path);
  if (!keys.current) {
    // Nothing can be sealed under a key that is not there: a first key is
    // all the rotation has to make (by the rule of SealCardNumber).
    CardKey made = LoadOrMakeKey(files, key_path);
    report.new_key_id = made.id();
    report.retired = true;
    return report;
  }
  // A rotation broken off is taken up with the key it brought in: numbers
  // may already be sealed with it.
  std::string next_path = NextCardKeyFile(key_path);
  keys.next = ReadCardKey(files, next_path);
  if (!keys.next) keys.next = PublishCardKey(files, next_path);
  report.new_key_id = keys.next->id();

  // Orders sealed with the current key before the next one was there are
  // stored once this lock is granted; every later one is sealed with the
  // next key.
  { CardKeyInUse barrier(files, key_path); }

  std::string folder = FolderOf(key_path);
  for (const std::string& name : ListOrderFiles(files, folder)) {
    std::string file = Beside(key_path, name);
    try {
      std::string bytes = files.ReadWholeFile(file);
      ItemReader reader(std::string_view(bytes), file);
      OrderHeader header = ReadOrderHeader(reader);
      if (!IsSealedNumber(header.number) || IsSealedWith(header.number, *keys.next)) continue;
      std::optional<std::string> number = OpenSealedNumber(keys, header.number);
      if (!number) {
        report.unreadable.push_back(file);
        continue;
      }
      std::optional<std::string> changed = WithOrderNumber(bytes, header.number, SealWithKey(*keys.next, *number));
      sodium_memzero(number->data(), number->size());
      if (!changed) {
        report.failures.push_back(file + ": the NUMBER line is not where it belongs; the order is left as it is");
        continue;
      }
      files.ReplaceDurably(file, *changed);
      if (resealed) resealed(file);
      report.resealed.push_back(file);
    } catch (const ShopError& error) {
      report.failures.push_back(file + ": " + error.description());
    }
  }
  // An order that could not be looked at may still need the old key.
  if (!report.failures.empty()) return report;

  // The next key becomes the current one, and the old key is gone. Under
  // the lock no number is being sealed: each is sealed with the next key
  // before the switch and with the same key, now current, after it. A
  // crash in between leaves both names holding the new key.
  CardKeyInUse switching(files, key_path);
  files.ReplaceDurably(key_path, keys.next->bytes());
  files.RemoveDurably(next_path);
  report.retired = true;
  return report;
}

}  // namespace bazaro
