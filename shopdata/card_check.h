// The card number check of an order: the mod-10 check digit, which catches
// mistyped numbers and nothing more. Type, length, issuer and expiry date
// are not looked at.
#ifndef BAZARO_SHOPDATA_CARD_CHECK_H_
#define BAZARO_SHOPDATA_CARD_CHECK_H_

#include <string>
#include <string_view>

namespace bazaro {

// The characters "0" to "9" of the text, in order; everything else dropped.
std::string CardDigits(std::string_view text);

// True when the last digit is the check digit of the ones before it. A text
// without digits passes (an order without a card number), one digit passes
// only when it is 0. The running sum is a 16-bit number: a digit text of
// several thousand digits raises the overflow error.
bool CheckCardNumber(std::string_view text);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CARD_CHECK_H_
