/*
 * Checks how amounts are written and summed: AmountFormat and AmountFormatNoLeadingZero over a
 * table of amounts, then Currency's running total, rounded half to even to ten-thousandths at each
 * Add and written through AmountFormat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/shop_error.h"
#include "shopdata/money.h"
#include "text/numbers.h"

namespace bazaro {
namespace {

TEST(AmountFormat, GroupsAndRounds) {
  // The two expected texts differ only when the whole part is zero; -0.001 rounds to zero and
  // loses its minus sign, and 999.995 carries into a new thousands group.
  struct Case {
    double amount;
    const char* with_zero;
    const char* without_zero;
  } cases[] = {
      {1234.5, "1,234.50", "1,234.50"},
      {0.5, "0.50", ".50"},
      {0, "0.00", ".00"},
      {-7.5, "-7.50", "-7.50"},
      {1000000000, "1,000,000,000.00", "1,000,000,000.00"},
      {0.125, "0.13", ".13"},
      {-0.001, "0.00", ".00"},
      {999.995, "1,000.00", "1,000.00"},
      {123456.789, "123,456.79", "123,456.79"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountFormat(c.amount), c.with_zero) << c.amount;
    EXPECT_EQ(AmountFormatNoLeadingZero(c.amount), c.without_zero) << c.amount;
  }
  EXPECT_EQ(AmountFormat(1e20), "100,000,000,000,000,000,000.00");
}

TEST(Currency, RoundsEachSumToFourDecimalsHalfToEven) {
  Currency total;
  total.Add(0.03125);  // 312.5 ten-thousandths: to even, 312
  EXPECT_EQ(total.ten_thousandths(), 312);
  total.Add(0.03125);  // 312 + 312.5 = 624.5: to even, 624
  EXPECT_EQ(total.ten_thousandths(), 624);
  total.Add(0.09375);  // 624 + 937.5 = 1561.5: to even, 1562
  EXPECT_EQ(total.ten_thousandths(), 1562);
  // 1562 + 75000 = 76562 ten-thousandths, that is 7.6562, written to two decimals as 7.66.
  total.Add(7.5);
  EXPECT_EQ(AmountFormat(total), "7.66");
  Currency negative;
  negative.Add(-2.5);
  EXPECT_EQ(AmountFormat(negative), "-2.50");
}

}  // namespace
}  // namespace bazaro
