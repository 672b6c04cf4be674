#include "shopdata/card_secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "runtime/shop_error.h"
#include "shopdata/order_file.h"

namespace bazaro {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void StartSodium() {
  if (sodium_init() < 0) Raise(kOutOfMemory);
}

// Reads the key file; empty when it is missing. `error` gets the errno of
// any other failure (EINVAL for a file that is not exactly one key long).
std::optional<Key> ReadKey(const std::string& path, int& error) {
  error = 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? 0 : errno;
    return std::nullopt;
  }
  Key key;
  unsigned char extra;
  size_t got = 0;
  while (got < key.size()) {
    ssize_t n = read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ssize_t more = read(fd, &extra, 1);
  close(fd);
  if (got != key.size() || more != 0) {
    sodium_memzero(key.data(), key.size());
    error = EINVAL;
    return std::nullopt;
  }
  return key;
}

// The folder a file of this path lies in.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The shop's key, made on first need. A new key is written in full under a
// temporary name and then linked to the key file's name, so no program ever
// reads half a key, and a key file that exists is never replaced: when two
// requests make a key at once, the first link wins and both use its key.
// A key that has gone missing while orders hold numbers sealed with it is
// not made again: those numbers could never be read, and the missing file
// is raised so that it can be restored from the backup.
Key LoadOrMakeKey(const std::string& path) {
  int error = 0;
  if (std::optional<Key> key = ReadKey(path, error)) return *key;
  if (error != 0) RaiseFileError(error, path);
  if (AnyOrderHoldsSealedNumber(FolderOf(path))) RaiseFileError(ENOENT, path);

  Key fresh;
  crypto_secretbox_keygen(fresh.data());
  std::string temp_name = path + ".XXXXXX";
  int fd = mkstemp(temp_name.data());  // O_EXCL, mode 0600
  if (fd < 0) RaiseFileError(errno, path);
  bool written = write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                 fsync(fd) == 0;
  int saved = errno;
  close(fd);
  sodium_memzero(fresh.data(), fresh.size());
  if (!written) {
    unlink(temp_name.c_str());
    RaiseFileError(saved, path);
  }
  int linked = link(temp_name.c_str(), path.c_str());
  saved = errno;
  unlink(temp_name.c_str());
  if (linked != 0 && saved != EEXIST) RaiseFileError(saved, path);

  if (std::optional<Key> key = ReadKey(path, error)) return *key;
  RaiseFileError(error != 0 ? error : ENOENT, path);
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
  int error = 0;
  std::optional<Key> key = ReadKey(key_path, error);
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
