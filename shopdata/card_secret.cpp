#include "shopdata/card_secret.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "files/file_system.h"
#include "shopdata/item_reader.h"
#include "shopdata/item_writer.h"
#include "shopdata/order_file.h"
#include "shopdata/order_listing.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

constexpr std::string_view kLegacyPrefix = "enc:";
constexpr std::string_view kPrefix = "enc2:";
constexpr size_t kIdLength = 16;

void StartSodium() {
  if (sodium_init() < 0) Raise(kOutOfMemory);
}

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

// One key in memory, wiped when it goes away.
class CardKey {
 public:
  CardKey() = default;
  explicit CardKey(std::string_view bytes) {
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
  CardKey(const CardKey& other) : bytes_(other.bytes_), id_(other.id_) {}
  CardKey& operator=(const CardKey& other) {
    bytes_ = other.bytes_;
    id_ = other.id_;
    return *this;
  }
  ~CardKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

  static CardKey Fresh() {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> fresh;
    crypto_secretbox_keygen(fresh.data());
    CardKey key(std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()));
    sodium_memzero(fresh.data(), fresh.size());
    return key;
  }

  const unsigned char* data() const { return bytes_.data(); }
  std::string_view bytes() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  const std::string& id() const { return id_; }

 private:
  std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes_{};
  std::string id_;
};

// The key in the key file; empty when there is no file. A file that cannot
// be read, is not the shop's own 0600 file, or is not exactly one key long
// raises its file error.
std::optional<CardKey> ReadKey(const std::string& path) {
  std::optional<std::string> bytes = Files().ReadSecretIfPresent(path);
  if (!bytes) return std::nullopt;
  bool whole = bytes->size() == crypto_secretbox_KEYBYTES;
  std::optional<CardKey> key;
  if (whole) key.emplace(*bytes);
  sodium_memzero(bytes->data(), bytes->size());
  if (!whole) RaiseFileError(EINVAL, path);
  return key;
}

// Publishes a new key at `path` unless a file is there already; returns
// the key at the name afterwards. Published once (FileSystem::PublishOnce:
// written in full, synced, linked to its name, the folder synced), so no
// program ever reads half a key, a key file that exists is never replaced,
// and the key is on the disk before any number sealed with it is: when two
// requests make a key at once, the first wins and both use its key.
CardKey PublishKey(const std::string& path) {
  CardKey fresh = CardKey::Fresh();
  Files().PublishOnce(path, fresh.bytes(), FileAccess::kSecret);
  if (std::optional<CardKey> key = ReadKey(path)) return *key;
  RaiseFileError(ENOENT, path);
}

// The shop's current key, made on first need. A key that has gone missing
// while orders hold numbers sealed with it is not made again: those numbers
// could never be read, and the missing file is raised so that it can be
// restored from the backup.
CardKey LoadOrMakeKey(const std::string& path) {
  if (std::optional<CardKey> key = ReadKey(path)) return *key;
  if (AnyOrderHoldsSealedNumber(FolderOf(path))) RaiseFileError(ENOENT, path);
  return PublishKey(path);
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the encoder's closing NUL
  return text;
}

std::string SealWith(const CardKey& key, std::string_view number) {
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + number.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(number.data()), number.size(), nonce, key.data());
  return std::string(kPrefix) + key.id() + ":" + Base64(sealed);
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

// The keys on disk: the current one and, during a rotation, the next.
struct KeysOnDisk {
  std::optional<CardKey> current;
  std::optional<CardKey> next;
};

// Opens a sealed value with the key it names (an old-form value with any
// key on disk: the one that sealed it is the current key until the first
// rotation has sealed it anew). Empty when none opens it.
std::optional<std::string> OpenSealed(const KeysOnDisk& keys, std::string_view stored) {
  std::string_view id;
  std::string_view box;
  if (!SplitSealed(stored, id, box)) return std::nullopt;
  for (const std::optional<CardKey>* key : {&keys.current, &keys.next}) {
    if (!*key || (!id.empty() && (*key)->id() != id)) continue;
    if (std::optional<std::string> number = OpenWith(**key, box)) return number;
  }
  return std::nullopt;
}

}  // namespace

bool IsSealedNumber(std::string_view stored) {
  return stored.starts_with(kLegacyPrefix) || stored.starts_with(kPrefix);
}

bool AnyOrderHoldsSealedNumber(const std::string& directory) {
  const std::string number_line = "\"" + std::string(CardNumberField().label) + "\",\"";
  for (const std::string& name : ListOrderFiles(directory)) {
    ItemReader order(directory == "." ? name : directory + "/" + name);
    while (!order.AtEnd()) {
      std::string_view line = order.ReadLineView();
      if (line.starts_with(number_line) && IsSealedNumber(line.substr(number_line.size()))) return true;
    }
  }
  return false;
}

std::string SealCardNumber(std::string_view number, const std::string& key_path) {
  if (number.empty()) return "";
  StartSodium();
  if (std::optional<CardKey> next = ReadKey(NextCardKeyFile(key_path))) return SealWith(*next, number);
  return SealWith(LoadOrMakeKey(key_path), number);
}

std::string ShownCardNumber(std::string_view stored, const std::string& key_path) {
  if (!IsSealedNumber(stored)) return std::string(stored);
  StartSodium();
  // A key that cannot be read (or is not the shop's own) leaves the number
  // unreadable, not the page. The next key is read first: a rotation that
  // ends meanwhile has put it in place of the current one by the time that
  // is read, so a number sealed with it always finds it.
  KeysOnDisk keys;
  try {
    keys.next = ReadKey(NextCardKeyFile(key_path));
  } catch (const ShopError&) {
  }
  try {
    keys.current = ReadKey(key_path);
  } catch (const ShopError&) {
  }
  std::optional<std::string> number = OpenSealed(keys, stored);
  return number ? *number : kUnreadableNumber;
}

std::string MaskedCardNumber(std::string_view number) {
  std::string masked(number);
  if (masked.size() > 4) masked.replace(0, masked.size() - 4, masked.size() - 4, '*');
  return masked;
}

CardKeyInUse::CardKeyInUse(const std::string& key_path) : held_(Files().Lock(CardKeyLockFile(key_path))) {}

CardKeyInUse::~CardKeyInUse() = default;

KeyMade MakeCardKey(const std::string& key_path) {
  StartSodium();
  if (std::optional<CardKey> key = ReadKey(key_path)) return {false, key->id()};
  return {true, LoadOrMakeKey(key_path).id()};
}

std::unique_ptr<HeldLock> LockCardKeyRotation(const std::string& key_path) {
  return Files().Lock(KeyRotationLockFile(key_path));
}

KeyRotation RotateCardKey(const std::function<void(const std::string&)>& resealed, const std::string& key_path) {
  StartSodium();
  KeyRotation report;
  KeysOnDisk keys;
  keys.current = ReadKey(key_path);
  if (!keys.current) {
    // Nothing can be sealed under a key that is not there: a first key is
    // all the rotation has to make (by the rule of SealCardNumber).
    CardKey made = LoadOrMakeKey(key_path);
    report.new_key_id = made.id();
    report.retired = true;
    return report;
  }
  // A rotation broken off is taken up with the key it brought in: numbers
  // may already be sealed with it.
  std::string next_path = NextCardKeyFile(key_path);
  keys.next = ReadKey(next_path);
  if (!keys.next) keys.next = PublishKey(next_path);
  report.new_key_id = keys.next->id();

  // Orders sealed with the current key before the next one was there are
  // stored once this lock is granted; every later one is sealed with the
  // next key.
  { CardKeyInUse barrier(key_path); }

  std::string folder = FolderOf(key_path);
  for (const std::string& name : ListOrderFiles(folder)) {
    std::string file = Beside(key_path, name);
    try {
      std::string bytes = Files().ReadWholeFile(file);
      ItemReader reader(std::string_view(bytes), file);
      OrderHeader header = ReadOrderHeader(reader);
      if (!IsSealedNumber(header.number) ||
          std::string_view(header.number).starts_with(std::string(kPrefix) + keys.next->id() + ":")) {
        continue;
      }
      std::optional<std::string> number = OpenSealed(keys, header.number);
      if (!number) {
        report.unreadable.push_back(file);
        continue;
      }
      std::optional<std::string> changed = WithOrderNumber(bytes, header.number, SealWith(*keys.next, *number));
      sodium_memzero(number->data(), number->size());
      if (!changed) {
        report.failures.push_back(file + ": the NUMBER line is not where it belongs; the order is left as it is");
        continue;
      }
      Files().ReplaceDurably(file, *changed);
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
  CardKeyInUse switching(key_path);
  Files().ReplaceDurably(key_path, keys.next->bytes());
  Files().RemoveDurably(next_path);
  report.retired = true;
  return report;
}

}  // namespace bazaro
