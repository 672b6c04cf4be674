// Money on pages and in order files.
#ifndef BAZARO_SHOPDATA_MONEY_H_
#define BAZARO_SHOPDATA_MONEY_H_

#include <cstdint>
#include <string>

namespace bazaro {

// "#,###,##0.00": digits grouped by three, at least one digit before the
// point, two decimals, "-" in front of a negative amount. 1234.5 gives
// "1,234.50", 0.5 gives "0.50". An exact half cent rounds away from zero.
std::string AmountFormat(double amount);

// "#,###,###.00": the same without the forced digit before the point
// (0.5 gives ".50", zero ".00"); the zero-item page uses it.
std::string AmountFormatNoLeadingZero(double amount);

// A fixed-point total with four decimal places: a signed 64-bit count of
// ten-thousandths. Each addition is rounded to four decimals, a half to even.
class Currency {
 public:
  Currency() = default;

  // total = amount + total, converted to currency.
  void Add(double amount);
  double value() const { return static_cast<double>(ten_thousandths_) / 10000.0; }
  int64_t ten_thousandths() const { return ten_thousandths_; }

 private:
  int64_t ten_thousandths_ = 0;
};

std::string AmountFormat(const Currency& total);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_MONEY_H_
