/*
 * Checks the number reading and writing helpers: LeadingNumber and WholeTextNumber on text,
 * ToInt16 and ToInt32 with half-to-even rounding and the overflow error, NumberText and
 * SignedText, and the same amount and Currency cases as the money tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/shop_error.h"
#include "shopdata/money.h"
#include "shopdata/numbers.h"

namespace bazaro {
namespace {

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  // By these cases LeadingNumber skips blanks before and after the sign and between digits ("1 2"
  // is 12), stops at the first other character ("1,234" and "1e5" are both 1), and yields 0 when
  // no digit comes first ("$5", "--2", "-").
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12abc", 12}, {"2.50", 2.5}, {"$5", 0},    {"1,234", 1},   {"1 2", 12},   {"", 0},
      {"  -3", -3},  {"- 3", -3},   {"+7", 7},    {".5", 0.5},    {"1.2.3", 1.2}, {"abc", 0},
      {"-", 0},      {"3.7", 3.7},  {"0012", 12}, {"1e5", 1},     {"--2", 0},    {"12-3", 12},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
  // More digits than a double holds: a tiny fraction is 0, a long whole part huge.
  EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(WholeTextNumber("-." + std::string(400, '0') + "1"), 0.0);
  // Four hundred nines are too large for a double, so the result is HUGE_VAL.
  EXPECT_EQ(LeadingNumber(std::string(400, '9')), HUGE_VAL);
}

TEST(WholeNumbers, RoundHalfToEvenAndOverflow) {
  EXPECT_EQ(ToInt16(2.5), 2);
  EXPECT_EQ(ToInt16(3.5), 4);
  EXPECT_EQ(ToInt16(-2.5), -2);
  EXPECT_EQ(ToInt16(32767), 32767);
  EXPECT_EQ(ToInt16(-32768), -32768);
  // 32767.4 rounds down into range, but 32767.5 rounds up to 32768 and overflows, as the loop
  // below expects.
  EXPECT_EQ(ToInt16(32767.4), 32767);
  EXPECT_EQ(ToInt32(2147483647.0), 2147483647);
  // Each value must raise ShopError with kOverflow; reaching ADD_FAILURE means the call returned
  // without an error.
  for (double bad : {32767.5, 32768.0, -32769.0}) {
    try {
      ToInt16(bad);
      ADD_FAILURE() << bad;
    } catch (const ShopError& error) {
      EXPECT_EQ(error.number(), kOverflow);
    }
  }
  EXPECT_THROW(ToInt32(2147483648.0), ShopError);
}

TEST(NumberText, WritesBareNumbers) {
  EXPECT_EQ(NumberText(-3), "-3");
  EXPECT_EQ(NumberText(12), "12");
  EXPECT_EQ(NumberText(2.5), "2.5");
  // Negative zero is written without its sign.
  EXPECT_EQ(NumberText(-0.0), "0");
  // SignedText puts a blank where a minus sign would stand, so 479 becomes " 479".
  EXPECT_EQ(SignedText(int64_t{479}), " 479");
  EXPECT_EQ(SignedText(int64_t{-2}), "-2");
  EXPECT_EQ(SignedText(40000.0), " 40000");
}

TEST(AmountFormat, GroupsAndRounds) {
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
  total.Add(7.5);
  EXPECT_EQ(AmountFormat(total), "7.66");
  Currency negative;
  negative.Add(-2.5);
  EXPECT_EQ(AmountFormat(negative), "-2.50");
}

}  // namespace
}  // namespace bazaro
