// Card numbers in the shop's orders: which key a new number is sealed with,
// when a first key may be made, and the rotation that seals every stored
// number anew. Here the card keys (card_secret) and the order files
// (order_file, which holds a number only as stored text) meet.
#ifndef BAZARO_SHOPDATA_CARD_KEY_ROTATION_H_
#define BAZARO_SHOPDATA_CARD_KEY_ROTATION_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shopdata/card_secret.h"

namespace bazaro {

// True when an order file of the directory (ListOrderFiles) holds a card
// number sealed with one of the shop's keys: a line beginning "NUMBER","enc
// (IsSealedNumber). Every line is looked at, wherever it stands, so an
// order whose lines were shifted still counts. An order that cannot be read
// raises its file error.
bool AnyOrderHoldsSealedNumber(FileSystem& files, const std::string& directory = ".");

// The NUMBER value to store: sealed under bazaro.key.next while a rotation
// runs, else under bazaro.key; empty text for no number. A key file that
// cannot be made or read, is not 32 bytes or is not the shop's own 0600
// file raises its error: no order is stored with a number that cannot be
// sealed. A missing key is made only while no order file of its folder
// holds a sealed number (AnyOrderHoldsSealedNumber); else it raises the
// file-not-found error naming the key file. An order's number is sealed and
// the order stored under CardKeyInUse, so a rotation finds the order.
std::string SealCardNumber(FileSystem& files, std::string_view number, const std::string& key_path = kCardKeyFile);

// What MakeCardKey did, and the id of the key now in bazaro.key (as sealed
// numbers name it).
struct KeyMade {
  bool made = false;
  std::string id;
};

// Makes bazaro.key when none is there, by the same rule as SealCardNumber.
// A key that is there is only checked (readable, 32 bytes, the shop's own,
// mode 0600).
KeyMade MakeCardKey(FileSystem& files, const std::string& key_path = kCardKeyFile);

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
KeyRotation RotateCardKey(FileSystem& files, const std::function<void(const std::string&)>& resealed,
                          const std::string& key_path = kCardKeyFile);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CARD_KEY_ROTATION_H_
