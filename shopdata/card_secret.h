// Card numbers are never stored in the clear. An order file's NUMBER value
// is sealed under one of the shop's keys and names that key:
//
//   enc2:<id>:<box>   the form written today. <id> is the key's id
//                     (CardKeyId: 16 lower-case hex digits), <box> the
//                     standard base64 (with padding) of a fresh 24-byte nonce
//                     followed by the secretbox of the number under that key.
//   enc:<box>         the form written before keys were rotated: sealed
//                     under the shop's only key of the time, which stays in
//                     bazaro.key until the first rotation seals it anew.
//
// The keys, each exactly 32 raw bytes in a file of the shop's own account
// with mode 0600 (any other file at the name, a link or a second name of
// another file raises the permission-denied error naming it):
//
//   bazaro.key        the current key. Made when the shop is laid out
//                     (MakeCardKey), or on the first number sealed; never
//                     made again once orders hold numbers sealed with it.
//   bazaro.key.next   only while the key is rotated (RotateCardKey): the
//                     key every number is sealed with from then on, and
//                     every stored number is sealed again with. It becomes
//                     bazaro.key at the rotation's end, and the old key is
//                     gone from the shop.
//
// This unit knows the keys and the sealed values alone; which key seals a
// new number, and the rotation over the stored orders, are in
// card_key_rotation.h.
#ifndef BAZARO_SHOPDATA_CARD_SECRET_H_
#define BAZARO_SHOPDATA_CARD_SECRET_H_

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "shopdata/shop_files.h"

namespace bazaro {

class HeldLock;

inline constexpr const char* kUnreadableNumber = "(unreadable)";
inline constexpr size_t kCardKeyBytes = 32;

// Whether a stored NUMBER value is sealed (either form).
bool IsSealedNumber(std::string_view stored);

// The number to show the staff: a value not sealed (stored before numbers
// were sealed, or masked) as it stands; a sealed one opened with the key it
// names, or "(unreadable)" when no key on disk opens it.
std::string ShownCardNumber(FileSystem& files, std::string_view stored, const std::string& key_path = kCardKeyFile);

// The number with every character but its last four as "*"; a number of
// four characters or fewer as it stands.
std::string MaskedCardNumber(std::string_view number);

// Held by ordpost from sealing a number to storing its order, and taken by
// a rotation before it looks for the orders to seal anew and again to
// retire the old key: the lock file "<key file>.lck". So no order sealed
// with a key being retired is stored after the rotation looked.
class CardKeyInUse {
 public:
  explicit CardKeyInUse(FileSystem& files, const std::string& key_path = kCardKeyFile);
  ~CardKeyInUse();
  CardKeyInUse(const CardKeyInUse&) = delete;
  CardKeyInUse& operator=(const CardKeyInUse&) = delete;

 private:
  std::unique_ptr<HeldLock> held_;
};

// Held by whatever rewrites stored card numbers (a rotation, the masking of
// old numbers), so that no two of them rewrite one order at once: the lock
// file "bazaro.rotation.lck" beside the key.
std::unique_ptr<HeldLock> LockCardKeyRotation(FileSystem& files, const std::string& key_path = kCardKeyFile);

// One card key in memory, wiped when it goes away. Its id (16 lower-case
// hex digits) names it without revealing it.
class CardKey {
 public:
  // `bytes` must be exactly kCardKeyBytes long; else the invalid-argument
  // error is raised.
  explicit CardKey(std::string_view bytes);
  CardKey(const CardKey& other);
  CardKey& operator=(const CardKey& other);
  ~CardKey();

  // A new key from the system's random source.
  static CardKey Fresh();

  const unsigned char* data() const { return bytes_.data(); }
  std::string_view bytes() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  const std::string& id() const { return id_; }

 private:
  std::array<unsigned char, kCardKeyBytes> bytes_{};
  std::string id_;
};

// The key in the key file; empty when there is no file. A file that cannot
// be read, is not the shop's own 0600 file, or is not exactly one key long
// raises its file error.
std::optional<CardKey> ReadCardKey(FileSystem& files, const std::string& path);

// Publishes a new key at `path` unless a file is there already; returns the
// key at the name afterwards. Published once (FileSystem::PublishOnce:
// written in full, synced, linked to its name, the folder synced), so no
// program ever reads half a key, a key file that exists is never replaced,
// and the key is on the disk before any number sealed with it is: when two
// requests make a key at once, the first wins and both use its key.
CardKey PublishCardKey(FileSystem& files, const std::string& path);

// The number sealed with `key`, in the form written today (enc2:).
std::string SealWithKey(const CardKey& key, std::string_view number);

// Whether a stored value is sealed with `key` in today's form.
bool IsSealedWith(std::string_view stored, const CardKey& key);

// The keys on disk: the current one and, during a rotation, the next.
struct CardKeysOnDisk {
  std::optional<CardKey> current;
  std::optional<CardKey> next;
};

// Opens a sealed value with the key it names (an old-form value with any
// key given: the one that sealed it is the current key until the first
// rotation has sealed it anew). Empty when none opens it.
std::optional<std::string> OpenSealedNumber(const CardKeysOnDisk& keys, std::string_view stored);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CARD_SECRET_H_
