#include "shopdata/card_secret.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "files/file_system.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

constexpr std::string_view kLegacyPrefix = "enc:";
constexpr std::string_view kPrefix = "enc2:";
constexpr size_t kIdLength = 16;
static_assert(kCardKeyBytes == crypto_secretbox_KEYBYTES);

void StartSodium() {
  if (sodium_init() < 0) Raise(kOutOfMemory);
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the encoder's closing NUL
  return text;
}

// A sealed value taken apart: the id it names (empty for the old form) and
// its box. False for a value that is not one of the two forms.
bool SplitSealed(std::string_view stored, std::string_view& id, std::string_view& box) {
  if (stored.starts_with(kLegacyPrefix)) {
    id = {};
    box = stored.substr(kLegacyPrefix.size());
    return true;
  }
  if (!stored.starts_with(kPrefix)) return false;
  std::string_view rest = stored.substr(kPrefix.size());
  if (rest.size() < kIdLength + 1 || rest[kIdLength] != ':') return false;
  id = rest.substr(0, kIdLength);
  box = rest.substr(kIdLength + 1);
  return true;
}

// The number in `box`, opened with `key`; empty when it does not open.
std::optional<std::string> OpenWith(const CardKey& key, std::string_view box) {
  std::vector<unsigned char> sealed(box.size() + 1);  // never empty: no null buffer
  size_t sealed_size = 0;
  if (sodium_base642bin(sealed.data(), sealed.size(), box.data(), box.size(), nullptr, &sealed_size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      sealed_size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const unsigned char* nonce = sealed.data();
  const unsigned char* secretbox = sealed.data() + crypto_secretbox_NONCEBYTES;
  size_t box_size = sealed_size - crypto_secretbox_NONCEBYTES;
  std::string number(box_size - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(number.data()), secretbox, box_size, nonce,
                                 key.data()) != 0) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

CardKey::CardKey(std::string_view bytes) {
  if (bytes.size() != kCardKeyBytes) Raise(kInvalidArgument);
  StartSodium();
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
  // The id names the key without revealing it: a hash of the key with a
  // label of its own, so it is no hash a number's box is made with.
  static constexpr std::string_view kLabel = "bazaro card key id:";
  std::string message(kLabel);
  message.append(bytes);
  unsigned char hash[crypto_generichash_BYTES_MIN];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     nullptr, 0);
  sodium_memzero(message.data(), message.size());
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < kIdLength / 2; ++i) {
    id_ += kHex[hash[i] >> 4];
    id_ += kHex[hash[i] & 15];
  }
}

CardKey::CardKey(const CardKey& other) : bytes_(other.bytes_), id_(other.id_) {}

CardKey& CardKey::operator=(const CardKey& other) {
  bytes_ = other.bytes_;
  id_ = other.id_;
  return *this;
}

CardKey::~CardKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

CardKey CardKey::Fresh() {
  StartSodium();
  std::array<unsigned char, crypto_secretbox_KEYBYTES> fresh;
  crypto_secretbox_keygen(fresh.data());
  CardKey key(std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()));
  sodium_memzero(fresh.data(), fresh.size());
  return key;
}

std::optional<CardKey> ReadCardKey(FileSystem& files, const std::string& path) {
  std::optional<std::string> bytes = files.ReadSecretIfPresent(path);
  if (!bytes) return std::nullopt;
  bool whole = bytes->size() == kCardKeyBytes;
  std::optional<CardKey> key;
  if (whole) key.emplace(*bytes);
  sodium_memzero(bytes->data(), bytes->size());
  if (!whole) RaiseFileError(EINVAL, path);
  return key;
}

CardKey PublishCardKey(FileSystem& files, const std::string& path) {
  CardKey fresh = CardKey::Fresh();
  files.PublishOnce(path, fresh.bytes(), FileAccess::kSecret);
  if (std::optional<CardKey> key = ReadCardKey(files, path)) return *key;
  RaiseFileError(ENOENT, path);
}

std::string SealWithKey(const CardKey& key, std::string_view number) {
  StartSodium();
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + number.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(number.data()), number.size(), nonce, key.data());
  return std::string(kPrefix) + key.id() + ":" + Base64(sealed);
}

bool IsSealedWith(std::string_view stored, const CardKey& key) {
  return stored.starts_with(std::string(kPrefix) + key.id() + ":");
}

std::optional<std::string> OpenSealedNumber(const CardKeysOnDisk& keys, std::string_view stored) {
  std::string_view id;
  std::string_view box;
  if (!SplitSealed(stored, id, box)) return std::nullopt;
  for (const std::optional<CardKey>* key : {&keys.current, &keys.next}) {
    if (!*key || (!id.empty() && (*key)->id() != id)) continue;
    if (std::optional<std::string> number = OpenWith(**key, box)) return number;
  }
  return std::nullopt;
}

bool IsSealedNumber(std::string_view stored) {
  return stored.starts_with(kLegacyPrefix) || stored.starts_with(kPrefix);
}

std::string ShownCardNumber(FileSystem& files, std::string_view stored, const std::string& key_path) {
  if (!IsSealedNumber(stored)) return std::string(stored);
  StartSodium();
  // A key that cannot be read (or is not the shop's own) leaves the number
  // unreadable, not the page. The next key is read first: a rotation that
  // ends meanwhile has put it in place of the current one by the time that
  // is read, so a number sealed with it always finds it.
  CardKeysOnDisk keys;
  try {
    keys.next = ReadCardKey(files, NextCardKeyFile(key_path));
  } catch (const ShopError&) {
  }
  try {
    keys.current = ReadCardKey(files, key_path);
  } catch (const ShopError&) {
  }
  std::optional<std::string> number = OpenSealedNumber(keys, stored);
  return number ? *number : kUnreadableNumber;
}

std::string MaskedCardNumber(std::string_view number) {
  std::string masked(number);
  if (masked.size() > 4) masked.replace(0, masked.size() - 4, masked.size() - 4, '*');
  return masked;
}

CardKeyInUse::CardKeyInUse(FileSystem& files, const std::string& key_path)
    : held_(files.Lock(CardKeyLockFile(key_path))) {}

CardKeyInUse::~CardKeyInUse() = default;

std::unique_ptr<HeldLock> LockCardKeyRotation(FileSystem& files, const std::string& key_path) {
  return files.Lock(KeyRotationLockFile(key_path));
}

}  // namespace bazaro
