// Numbers as the shop reads and writes them.
#ifndef BAZARO_TEXT_NUMBERS_H_
#define BAZARO_TEXT_NUMBERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bazaro {

// The number at the start of a text. Blanks are skipped wherever they stand;
// then an optional sign and digits with at most one "." among them; reading
// stops at the first character that does not fit. No number gives 0.
// "12abc" gives 12, "1 2" gives 12, "$5" gives 0, "1,234" gives 1.
double LeadingNumber(std::string_view text);

// The whole text as a decimal number (optional sign, digits, at most one
// ".", at least one digit), blanks around it allowed; empty when it is not.
std::optional<double> WholeTextNumber(std::string_view text);

// The nearest whole number, a half going to the even neighbour; outside the
// target's range (or not a number at all) the overflow error.
int16_t ToInt16(double value);
int32_t ToInt32(double value);

// A number as an item or a page writes it bare: "-3", "12", "2.5".
std::string NumberText(double value);
// A whole number with a blank in place of the sign when it is not negative:
// " 479", "-2".
std::string SignedText(int64_t value);
std::string SignedText(double value);

}  // namespace bazaro

#endif  // BAZARO_TEXT_NUMBERS_H_
