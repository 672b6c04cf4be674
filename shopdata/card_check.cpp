#include "shopdata/card_check.h"

#include <cstdint>

#include "text/shop_error.h"

namespace bazaro {

std::string CardDigits(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

bool CheckCardNumber(std::string_view text) {
  std::string digits = CardDigits(text);
  int32_t sum = 0;  // held to the 16-bit range
  int weight = 2;   // the digit next to the check digit is doubled
  for (size_t i = digits.size(); i-- > 1;) {
    int product = weight * (digits[i - 1] - '0');
    if (product >= 10) product = product % 10 + 1;
    sum += product;
    if (sum > INT16_MAX) Raise(kOverflow);
    weight = 3 - weight;
  }
  int expected = (10 - sum % 10) % 10;
  int last = digits.empty() ? 0 : digits.back() - '0';
  return expected == last;
}

}  // namespace bazaro
