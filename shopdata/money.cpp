/*
 * Formats amounts with grouped digits and two decimals, and keeps totals as a 64-bit count of
 * ten-thousandths. Format rounds to ten-thousandths, then to cents with half a cent away from
 * zero. Larger amounts go through printf instead. The Currency overload formats its count directly
 * when it exceeds what a double holds exactly.
 */
#include "shopdata/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/shop_error.h"

namespace bazaro {

namespace {

// Largest amount held exactly in ten-thousandths by a double.
constexpr double kExactLimit = 9.0e11;

// Groups the whole part "1234567" into "1,234,567".
std::string Grouped(const std::string& whole) {
  std::string out;
  // The first group takes size % 3 digits, or 3 when that is 0. "1234567" has size 7, so it gives
  // "1", then "234" and "567".
  size_t lead = whole.size() % 3;
  if (lead == 0) lead = 3;
  out.append(whole, 0, lead);
  for (size_t i = lead; i < whole.size(); i += 3) {
    out += ',';
    out.append(whole, i, 3);
  }
  return out;
}

std::string Format(double amount, bool force_leading_zero) {
  // NaN or infinity raises the overflow error.
  if (!std::isfinite(amount)) Raise(kOverflow);
  bool negative = false;
  std::string whole;
  std::string cents;
  if (std::fabs(amount) < kExactLimit) {
    // Through ten-thousandths, so a total and a price of the same value show alike.
    int64_t ten_thousandths = static_cast<int64_t>(std::nearbyint(amount * 10000.0));
    negative = ten_thousandths < 0;
    int64_t magnitude = std::llabs(ten_thousandths);
    // Take 0.125, which is exactly 1250 ten-thousandths: (1250 + 50) / 100 is 13 cents, so "0.13",
    // and -0.125 gives "-0.13".
    int64_t in_cents = (magnitude + 50) / 100;  // half a cent away from zero
    // -0.004 is -40, which rounds to 0 cents, so it shows "0.00" rather than "-0.00".
    if (in_cents == 0) negative = false;
    whole = std::to_string(in_cents / 100);
    char two[3];
    std::snprintf(two, sizeof two, "%02lld", static_cast<long long>(in_cents % 100));
    cents = two;
  } else {
    // 512 bytes hold the digits of any finite double under "%.2f".
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(amount));
    negative = amount < 0;
    std::string text = buffer;
    size_t point = text.find('.');
    whole = text.substr(0, point);
    cents = text.substr(point + 1);
  }
  std::string out = negative ? "-" : "";
  if (whole == "0" && !force_leading_zero) {
    out += "." + cents;
  } else {
    out += Grouped(whole) + "." + cents;
  }
  return out;
}

}  // namespace

std::string AmountFormat(double amount) { return Format(amount, true); }

std::string AmountFormatNoLeadingZero(double amount) { return Format(amount, false); }

void Currency::Add(double amount) {
  // nearbyint uses the current rounding mode, half to even by default. The !(x < y) test also
  // catches NaN, and 9.0e18 keeps the result within int64_t.
  double sum = std::nearbyint(amount * 10000.0 + static_cast<double>(ten_thousandths_));
  if (!(std::fabs(sum) < 9.0e18)) Raise(kOverflow);
  ten_thousandths_ = static_cast<int64_t>(sum);
}

std::string AmountFormat(const Currency& total) {
  int64_t magnitude = std::llabs(total.ten_thousandths());
  // The limit in ten-thousandths is 9.0e15. Below it, value() goes through the double formatter;
  // above it, the integer count is rounded to cents the same way.
  if (magnitude < static_cast<int64_t>(kExactLimit * 10000.0)) return AmountFormat(total.value());
  // Beyond what a double holds exactly: format the count itself.
  bool negative = total.ten_thousandths() < 0;
  int64_t in_cents = (magnitude + 50) / 100;
  char two[3];
  std::snprintf(two, sizeof two, "%02lld", static_cast<long long>(in_cents % 100));
  return (negative ? "-" : "") + Grouped(std::to_string(in_cents / 100)) + "." + two;
}

}  // namespace bazaro
