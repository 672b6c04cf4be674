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
#ifndef BAZARO_SHOPDATA_CARD_SECRET_H_
#define BAZARO_SHOPDATA_CARD_SECRET_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shopdata/shop_files.h"

namespace bazaro {

class HeldLock;

inline constexpr const char* kUnreadableNumber = "(unreadable)";

// Whether a stored NUMBER value is sealed (either form).
bool IsSealedNumber(std::string_view stored);

// The NUMBER value to store: sealed under bazaro.key.next while a rotation
// runs, else under bazaro.key; empty text for no number. A key file that
// cannot be made or read, is not 32 bytes or is not the shop's own 0600
// file raises its error: no order is stored with a number that cannot be
// sealed. A missing key is made only while no order file of its folder
// holds a sealed number (AnyOrderHoldsSealedNumber); else it raises the
// file-not-found error naming the key file. An order's number is sealed and
// the order stored under CardKeyInUse, so a rotation finds the order.
std::string SealCardNumber(std::string_view number, const std::string& key_path = kCardKeyFile);

// The number to show the staff: a value not sealed (stored before numbers
// were sealed, or masked) as it stands; a sealed one opened with the key it
// names, or "(unreadable)" when no key on disk opens it.
std::string ShownCardNumber(std::string_view stored, const std::string& key_path = kCardKeyFile);

// True when an order file of the directory (ListOrderFiles) holds a card
// number sealed with one of the shop's keys: a line beginning "NUMBER","enc
// (IsSealedNumber). Every line is looked at, wherever it stands, so an
// order whose lines were shifted still counts. An order that cannot be read
// raises its file error.
bool AnyOrderHoldsSealedNumber(const std::string& directory = ".");

// The number with every character but its last four as "*"; a number of
// four characters or fewer as it stands.
std::string MaskedCardNumber(std::string_view number);

// Held by ordpost from sealing a number to storing its order, and taken by
// a rotation before it looks for the orders to seal anew and again to
// retire the old key: the lock file "<key file>.lck". So no order sealed
// with a key being retired is stored after the rotation looked.
class CardKeyInUse {
 public:
  explicit CardKeyInUse(const std::string& key_path = kCardKeyFile);
  ~CardKeyInUse();
  CardKeyInUse(const CardKeyInUse&) = delete;
  CardKeyInUse& operator=(const CardKeyInUse&) = delete;

 private:
  std::unique_ptr<HeldLock> held_;
};

// What MakeCardKey did, and the id of the key now in bazaro.key (as sealed
// numbers name it).
struct KeyMade {
  bool made = false;
  std::string id;
};

// Makes bazaro.key when none is there, by the same rule as SealCardNumber.
// A key that is there is only checked (readable, 32 bytes, the shop's own,
// mode 0600).
KeyMade MakeCardKey(const std::string& key_path = kCardKeyFile);

// Held by whatever rewrites stored card numbers (a rotation, the masking of
// old numbers), so that no two of them rewrite one order at once: the lock
// file "bazaro.rotation.lck" beside the key.
std::unique_ptr<HeldLock> LockCardKeyRotation(const std::string& key_path = kCardKeyFile);

struct KeyRotation {
  std::string new_key_id;               // the id of the key now in use
  std::vector<std::string> resealed;    // order files sealed anew
  std::vector<std::string> unreadable;  // sealed numbers no key on disk opens: left as they are
  std::vector<std::string> failures;    // "FILE: what went wrong"; the old key is kept
  bool retired = false;                 // the old key is gone; the new one is bazaro.key
};

// Rotates the card key while the shop keeps taking orders; the caller holds
// LockCardKeyRotation. In order, each step durable before the next:
//   1. bazaro.key.next is made (or, left by a rotation broken off, kept);
//      from then on every number is sealed with it;
//   2. CardKeyInUse is taken and released: every order sealed with the old
//      key is stored by now;
//   3. every order whose number is sealed with another key is opened and
//      sealed anew with the next key, the file replaced atomically and
//      durably (each order handed to `resealed`);
//   4. under CardKeyInUse, the next key replaces bazaro.key and
//      bazaro.key.next is removed: the old key is gone from the shop.
// A crash or power cut at any point leaves every stored number sealed with
// a key on disk; running the rotation again finishes it. Step 4 is left out
// while any order could not be read or rewritten (`failures`): the old key
// may still be needed. Without bazaro.key, a first key is made (by the rule
// of SealCardNumber). A key file that is not the shop's own raises.
KeyRotation RotateCardKey(const std::function<void(const std::string&)>& resealed,
                          const std::string& key_path = kCardKeyFile);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CARD_SECRET_H_
