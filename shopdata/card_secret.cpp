#include "shopdata/card_secret.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "files/file_system.h"
#include "shopdata/order_file.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void StartSodium() {
  if (sodium_init() < 0) Raise(kOutOfMemory);
}

// The key in the key file; empty when there is no file. A file that cannot
// be read raises its file error, and so does one that is not exactly one
// key long.
std::optional<Key> ReadKey(const std::string& path) {
  std::optional<std::string> bytes = Files().ReadIfPresent(path);
  if (!bytes) return std::nullopt;
  bool whole = bytes->size() == Key().size();
  Key key{};
  if (whole) std::copy(bytes->begin(), bytes->end(), key.begin());
  sodium_memzero(bytes->data(), bytes->size());
  if (!whole) RaiseFileError(EINVAL, path);
  return key;
}

// The folder a file of this path lies in.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The shop's key, made on first need. A new key is published once
// (FileSystem::PublishOnce: written in full, synced, linked to the key
// file's name, the folder synced), so no program ever reads half a key, a
// key file that exists is never replaced, and a key that sealed a stored
// number is on the disk before that order is: when two requests make a key
// at once, the first link wins and both use its key. A key that has gone
// missing while orders hold numbers sealed with it is not made again: those
// numbers could never be read, and the missing file is raised so that it
// can be restored from the backup.
Key LoadOrMakeKey(const std::string& path) {
  if (std::optional<Key> key = ReadKey(path)) return *key;
  if (AnyOrderHoldsSealedNumber(FolderOf(path))) RaiseFileError(ENOENT, path);

  Key fresh;
  crypto_secretbox_keygen(fresh.data());
  try {
    Files().PublishOnce(path, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()),
                        FileAccess::kSecret);
  } catch (...) {
    sodium_memzero(fresh.data(), fresh.size());
    throw;
  }
  sodium_memzero(fresh.data(), fresh.size());

  if (std::optional<Key> key = ReadKey(path)) return *key;
  RaiseFileError(ENOENT, path);
}

}  // namespace

std::string SealCardNumber(std::string_view number, const std::string& key_path) {
  if (number.empty()) return "";
  StartSodium();
  Key key = LoadOrMakeKey(key_path);
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + number.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(number.data()), number.size(), nonce,
                        key.data());
  sodium_memzero(key.data(), key.size());

  std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the encoder's closing NUL
  return kSealedPrefix + text;
}

std::string ShownCardNumber(std::string_view stored, const std::string& key_path) {
  std::string_view prefix = kSealedPrefix;
  if (stored.substr(0, prefix.size()) != prefix) return std::string(stored);
  std::string_view encoded = stored.substr(prefix.size());
  StartSodium();

  std::vector<unsigned char> sealed(encoded.size() + 1);  // never empty: no null buffer
  size_t sealed_size = 0;
  if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr, &sealed_size,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      sealed_size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return kUnreadableNumber;
  }
  std::optional<Key> key;
  try {
    key = ReadKey(key_path);
  } catch (const ShopError&) {
    // A key that cannot be read leaves the number unreadable, not the page.
  }
  if (!key) return kUnreadableNumber;

  const unsigned char* nonce = sealed.data();
  const unsigned char* box = sealed.data() + crypto_secretbox_NONCEBYTES;
  size_t box_size = sealed_size - crypto_secretbox_NONCEBYTES;
  std::string number(box_size - crypto_secretbox_MACBYTES, '\0');
  int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(number.data()), box, box_size,
                                          nonce, key->data());
  sodium_memzero(key->data(), key->size());
  if (opened != 0) return kUnreadableNumber;
  return number;
}

std::string MaskedCardNumber(std::string_view number) {
  std::string masked(number);
  if (masked.size() > 4) masked.replace(0, masked.size() - 4, masked.size() - 4, '*');
  return masked;
}

}  // namespace bazaro
