/*
 * Reads and writes the shop's numbers without the locale. LeadingNumber and WholeTextNumber gather
 * the sign and digits themselves and pass only [0-9.] text to ParseDigits. The ToInt functions
 * round and raise the overflow error when out of range, and NumberText and SignedText write
 * numbers back out.
 */
#include "text/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/shop_error.h"

namespace bazaro {

namespace {

double ParseDigits(const std::string& digits) {
  // digits holds only [0-9.]; strtod is locale-bound, from_chars is not.
  double value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // For digit runs past a double's range: 400 nines have their first non-zero at 0, before any
  // point (find gives npos), so HUGE_VAL; "0.000…1" has its first non-'0' at the point itself, so
  // 0.
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond a double: huge when a digit before the point is not 0, else
    // too small to tell from 0.
    size_t nonzero = digits.find_first_not_of('0');
    return nonzero < digits.find('.') ? HUGE_VAL : 0.0;
  }
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double LeadingNumber(std::string_view text) {
  std::string digits;
  bool negative = false;
  bool sign_allowed = true;
  bool point_seen = false;
  bool digit_seen = false;
  for (char c : text) {
    // Blanks are skipped even between digits, so "1 2" reads as 12. A sign is taken only before
    // anything else, so "--2" stops at the second '-' with no digit and gives 0.
    if (c == ' ') continue;
    if (sign_allowed && (c == '+' || c == '-')) {
      negative = c == '-';
      sign_allowed = false;
    } else if (IsDigit(c)) {
      digits += c;
      digit_seen = true;
      sign_allowed = false;
    } else if (c == '.' && !point_seen) {
      digits += c;
      point_seen = true;
      sign_allowed = false;
    } else {
      break;
    }
  }
  if (!digit_seen) return 0;
  // ".5" becomes "0.5" and "3." becomes "3", so ParseDigits always gets digits on both sides of a
  // point.
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  if (digits.back() == '.') digits.pop_back();
  double value = ParseDigits(digits);
  return negative ? -value : value;
}

std::optional<double> WholeTextNumber(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  size_t end = text.find_last_not_of(' ');
  std::string_view body = text.substr(begin, end - begin + 1);
  bool negative = false;
  // Only blanks at the ends are trimmed, and begin found a non-blank, so body is not empty here. A
  // lone sign leaves body empty and digit_seen false.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  std::string digits;
  bool point_seen = false;
  bool digit_seen = false;
  for (char c : body) {
    if (IsDigit(c)) {
      digit_seen = true;
    } else if (c == '.' && !point_seen) {
      point_seen = true;
    } else {
      return std::nullopt;
    }
    digits += c;
  }
  if (!digit_seen) return std::nullopt;
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  if (digits.back() == '.') digits.pop_back();
  double value = ParseDigits(digits);
  return negative ? -value : value;
}

int16_t ToInt16(double value) {
  double whole = std::nearbyint(value);  // the default rounding sends halves to even
  // A negated range test, so that NaN, for which every comparison is false, raises too; 32767.5
  // rounds to 32768 and raises.
  if (!(whole >= -32768.0 && whole <= 32767.0)) Raise(kOverflow);
  return static_cast<int16_t>(whole);
}

int32_t ToInt32(double value) {
  double whole = std::nearbyint(value);
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) Raise(kOverflow);
  return static_cast<int32_t>(whole);
}

std::string NumberText(double value) {
  if (value == 0) return "0";  // no "-0"
  char buffer[512];
  // Whole numbers under 1e18 in magnitude fit a long long and print without a point: 40000.0 gives
  // "40000".
  if (std::nearbyint(value) == value && std::fabs(value) < 1e18) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return buffer;
  }
  // The shortest text that reads back as the same number.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

std::string SignedText(int64_t value) {
  // Non-negative values, 0 included, get the leading blank.
  return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string SignedText(double value) {
  return (value < 0 ? "" : " ") + NumberText(value);
}

}  // namespace bazaro
