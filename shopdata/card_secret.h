// Card numbers are never stored in the clear. An order file's NUMBER value
// is "enc:" followed by the standard base64 (with padding) of a fresh
// 24-byte nonce and the secretbox of the number under the shop's key: the
// file "bazaro.key" of the working directory, exactly 32 raw bytes, made
// with mode 0600 the first time a number is sealed and never replaced (nor
// made again once orders hold numbers sealed with it).
#ifndef BAZARO_SHOPDATA_CARD_SECRET_H_
#define BAZARO_SHOPDATA_CARD_SECRET_H_

#include <string>
#include <string_view>

namespace bazaro {

inline constexpr const char* kCardKeyFile = "bazaro.key";
inline constexpr const char* kSealedPrefix = "enc:";
inline constexpr const char* kUnreadableNumber = "(unreadable)";

// The NUMBER value to store: "enc:..." for a number, empty text for none.
// A key file that cannot be made or read, or is not 32 bytes, raises its
// file error: no order is stored with a number that cannot be sealed. A
// missing key is made only while no order file of its folder holds a
// sealed number (AnyOrderHoldsSealedNumber); else it raises the
// file-not-found error naming the key file.
std::string SealCardNumber(std::string_view number, const std::string& key_path = kCardKeyFile);

// The number to show the staff: a value without "enc:" (stored before
// numbers were sealed) as it stands; a sealed one decrypted, or
// "(unreadable)" when it does not decrypt with the shop's key.
std::string ShownCardNumber(std::string_view stored, const std::string& key_path = kCardKeyFile);

// The number with every character but its last four as "*"; a number of
// four characters or fewer as it stands.
std::string MaskedCardNumber(std::string_view number);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CARD_SECRET_H_
