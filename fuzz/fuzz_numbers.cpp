// Whole-number and money conversions. What must hold:
// - LeadingNumber and WholeTextNumber read what their definitions say (the
//   blank-free prefix that fits a signed decimal number; the whole text as
//   one), checked against the C library's correctly rounded reading;
// - ToInt16 and ToInt32 give the nearest whole number, a half to the even
//   one, and raise the overflow error exactly outside their range;
// - AmountFormat always matches ^-?[0-9]{1,3}(,[0-9]{3})*\.[0-9]{2}$, lies
//   within half a cent of the amount (as rounded to ten-thousandths: an
//   amount of whole ten-thousandths shows rounded to cents, a half cent
//   away from zero) and never shows "-0.00"; the form
//   without the leading zero differs only there;
// - a Currency total of amounts in ten-thousandths is their exact sum, and
//   its formatted text is that sum rounded to cents.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "text/shop_error.h"
#include "shopdata/money.h"
#include "text/numbers.h"

namespace bazaro {
namespace {

using fuzz::Show;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest prefix of `text` that is a sign, then digits with at most one
// "." among them; the number it reads as when it holds a digit.
std::optional<double> ReadPrefix(const std::string& text, size_t* used) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  *used = i;
  if (!digit) return std::nullopt;
  std::string number = text.substr(0, i);
  // strtod reads a plain decimal text in the C locale, correctly rounded.
  return std::strtod(number.c_str(), nullptr);
}

std::optional<double> ReferenceLeading(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ') compact += c;
  }
  size_t used = 0;
  return ReadPrefix(compact, &used).value_or(0.0);
}

std::optional<double> ReferenceWhole(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  size_t end = text.find_last_not_of(' ');
  std::string body(text.substr(begin, end - begin + 1));
  size_t used = 0;
  std::optional<double> number = ReadPrefix(body, &used);
  if (!number || used != body.size()) return std::nullopt;
  return number;
}

// ^-?[0-9]{1,3}(,[0-9]{3})*\.[0-9]{2}$, or with `leading_digit` false
// ^-?([1-9][0-9]{0,2}(,[0-9]{3})*)?\.[0-9]{2}$ (no lone "0" before the point).
bool IsAmountText(std::string_view text, bool leading_digit) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() != point + 3) return false;
  if (!IsDigit(text[point + 1]) || !IsDigit(text[point + 2])) return false;
  std::string_view whole = text.substr(0, point);
  if (whole.empty()) return !leading_digit;
  if (!leading_digit && whole[0] == '0') return false;
  size_t group = whole.find(',');
  size_t first = group == std::string_view::npos ? whole.size() : group;
  if (first < 1 || first > 3) return false;
  for (size_t i = 0; i < whole.size(); ++i) {
    bool comma_place = i >= first && (i - first) % 4 == 0;
    if (comma_place ? whole[i] != ',' : !IsDigit(whole[i])) return false;
  }
  return (whole.size() - first) % 4 == 0;
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <typename Int>
void CheckWhole(double value, Int (*convert)(double), double low, double high) {
  Int got = 0;
  try {
    got = convert(value);
  } catch (const ShopError& error) {
    FUZZ_CHECK(error.number() == kOverflow, "conversion raised %d", error.number());
    double nearest = std::nearbyint(value);
    FUZZ_CHECK(!(nearest >= low && nearest <= high), "%.17g raised overflow", value);
    return;
  }
  const double distance = std::fabs(static_cast<double>(got) - value);
  FUZZ_CHECK(distance <= 0.5, "%.17g gave %lld", value, static_cast<long long>(got));
  if (distance == 0.5) FUZZ_CHECK(got % 2 == 0, "half of %.17g went to the odd %lld", value, static_cast<long long>(got));
}

void CheckAmount(double amount) {
  std::string text;
  try {
    text = AmountFormat(amount);
  } catch (const ShopError& error) {
    FUZZ_CHECK(error.number() == kOverflow && !std::isfinite(amount), "AmountFormat(%.17g) raised %d", amount,
               error.number());
    return;
  }
  FUZZ_CHECK(std::isfinite(amount), "AmountFormat formatted a non-number");
  FUZZ_CHECK(IsAmountText(text, true), "AmountFormat(%.17g) = %s", amount, text.c_str());
  FUZZ_CHECK(text != "-0.00", "AmountFormat(%.17g) = -0.00", amount);
  std::string plain;
  for (char c : text) {
    if (c != ',') plain += c;
  }
  const double shown = std::strtod(plain.c_str(), nullptr);
  // Amounts are rounded to ten-thousandths first, so that a price and a
  // total of the same value show alike: half a cent and half a
  // ten-thousandth at most.
  const double slack = 0.00505 + std::fabs(amount) * 1e-15;
  FUZZ_CHECK(std::fabs(shown - amount) <= slack, "AmountFormat(%.17g) = %s", amount, text.c_str());

  std::string short_form = AmountFormatNoLeadingZero(amount);
  FUZZ_CHECK(IsAmountText(short_form, false), "AmountFormatNoLeadingZero(%.17g) = %s", amount,
             short_form.c_str());
  std::string expected = text;
  size_t zero = expected[0] == '-' ? 1 : 0;
  if (expected.compare(zero, 2, "0.") == 0) expected.erase(zero, 1);
  FUZZ_CHECK(short_form == expected, "AmountFormatNoLeadingZero(%.17g) = %s beside %s", amount,
             short_form.c_str(), text.c_str());
}

// A count of ten-thousandths as money text, rounded to cents with a half
// cent away from zero.
std::string CentsText(int64_t ten_thousandths) {
  const bool negative = ten_thousandths < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ten_thousandths) : ten_thousandths;
  const uint64_t cents = (magnitude + 50) / 100;
  std::string whole = std::to_string(cents / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  char two[3];
  std::snprintf(two, sizeof two, "%02llu", static_cast<unsigned long long>(cents % 100));
  return (negative && cents > 0 ? "-" : "") + grouped + "." + two;
}

void CheckCurrency(fuzz::Input& input) {
  // Up to 64 amounts of at most 2^44 ten-thousandths each: the sum is exact.
  Currency total;
  int64_t sum = 0;
  for (int i = 0; i < 64 && !input.empty(); ++i) {
    int64_t count = 0;
    for (int b = 0; b < 6; ++b) count = count << 8 | input.Byte();
    count &= (int64_t{1} << 44) - 1;
    if (input.Byte() & 1) count = -count;
    const double amount = static_cast<double>(count) / 10000.0;
    FUZZ_CHECK(AmountFormat(amount) == CentsText(count), "%lld ten-thousandths shown as %s",
               static_cast<long long>(count), AmountFormat(amount).c_str());
    total.Add(amount);
    sum += count;
    FUZZ_CHECK(total.ten_thousandths() == sum, "total %lld after adding %lld, expected %lld",
               static_cast<long long>(total.ten_thousandths()), static_cast<long long>(count),
               static_cast<long long>(sum));
  }
  std::string text = AmountFormat(total);
  FUZZ_CHECK(text == CentsText(sum), "total %lld shown as %s, expected %s", static_cast<long long>(sum),
             text.c_str(), CentsText(sum).c_str());
}

void CheckAnyCurrency(fuzz::Input& input) {
  // Any doubles at all: an overflow error or a total that formats well.
  Currency total;
  try {
    for (int i = 0; i < 16 && !input.empty(); ++i) {
      double amount = 0;
      uint8_t bytes[8] = {};
      for (auto& b : bytes) b = input.Byte();
      std::memcpy(&amount, bytes, 8);
      total.Add(amount);
    }
  } catch (const ShopError& error) {
    FUZZ_CHECK(error.number() == kOverflow, "Currency::Add raised %d", error.number());
  }
  std::string text = AmountFormat(total);
  FUZZ_CHECK(IsAmountText(text, true), "total shown as %s", text.c_str());
}

}  // namespace
}  // namespace bazaro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bazaro;
  fuzz::Input input(data, size);
  const uint8_t what = input.Byte();
  switch (what % 4) {
    case 0: {  // texts
      std::string text(input.Rest());
      const double leading = LeadingNumber(text);
      FUZZ_CHECK(Same(leading, *ReferenceLeading(text)), "LeadingNumber(%s) = %.17g, expected %.17g",
                 Show(text).c_str(), leading, *ReferenceLeading(text));
      std::optional<double> whole = WholeTextNumber(text);
      std::optional<double> expected = ReferenceWhole(text);
      FUZZ_CHECK(whole.has_value() == expected.has_value() && (!whole || Same(*whole, *expected)),
                 "WholeTextNumber(%s) = %.17g, expected %.17g", Show(text).c_str(), whole.value_or(-1),
                 expected.value_or(-1));
      CheckWhole<int16_t>(leading, ToInt16, -32768, 32767);
      CheckWhole<int32_t>(leading, ToInt32, -2147483648.0, 2147483647.0);
      CheckAmount(leading);
      break;
    }
    case 1: {  // any doubles
      while (!input.empty()) {
        uint8_t bytes[8] = {};
        for (auto& b : bytes) b = input.Byte();
        double value;
        std::memcpy(&value, bytes, 8);
        CheckWhole<int16_t>(value, ToInt16, -32768, 32767);
        CheckWhole<int32_t>(value, ToInt32, -2147483648.0, 2147483647.0);
        CheckAmount(value);
        // A number written bare reads back as itself.
        if (std::isfinite(value)) {
          std::string bare = NumberText(value);
          std::optional<double> back = WholeTextNumber(bare);
          FUZZ_CHECK(back && *back == value, "NumberText(%.17g) = %s", value, bare.c_str());
        }
      }
      break;
    }
    case 2: CheckCurrency(input); break;
    case 3: CheckAnyCurrency(input); break;
  }
  return 0;
}
