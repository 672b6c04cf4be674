/*
 * Checks the number readers, the rounding and the writers against hand-traced cases, including
 * digit runs too long for a double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/shop_error.h"
#include "text/numbers.h"

namespace bazaro {
namespace {

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12abc", 12}, {"2.50", 2.5}, {"$5", 0},    {"1,234", 1},   {"1 2", 12},   {"", 0},
      {"  -3", -3},  {"- 3", -3},   {"+7", 7},    {".5", 0.5},    {"1.2.3", 1.2}, {"abc", 0},
      {"-", 0},      {"3.7", 3.7},  {"0012", 12}, {"1e5", 1},     {"--2", 0},    {"12-3", 12},
  };
  // "1e5" gives 1 because the letter stops reading, and "12-3" gives 12 because a sign is taken
  // only before the first digit.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
  // More digits than a double holds: a tiny fraction is 0, a long whole part huge.
  EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
  // The sign makes this -0.0, which EXPECT_EQ counts equal to 0.0.
  EXPECT_EQ(WholeTextNumber("-." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(LeadingNumber(std::string(400, '9')), HUGE_VAL);
}

TEST(WholeNumbers, RoundHalfToEvenAndOverflow) {
  EXPECT_EQ(ToInt16(2.5), 2);
  EXPECT_EQ(ToInt16(3.5), 4);
  EXPECT_EQ(ToInt16(-2.5), -2);
  EXPECT_EQ(ToInt16(32767), 32767);
  EXPECT_EQ(ToInt16(-32768), -32768);
  EXPECT_EQ(ToInt16(32767.4), 32767);
  EXPECT_EQ(ToInt32(2147483647.0), 2147483647);
  // 32767.5 rounds up to the even 32768, just past the range.
  for (double bad : {32767.5, 32768.0, -32769.0}) {
    try {
      ToInt16(bad);
      ADD_FAILURE() << bad;
    } catch (const ShopError& error) {
      EXPECT_EQ(error.number(), kOverflow);
    }
  }
  // EXPECT_THROW checks only the error's type, not its number.
  EXPECT_THROW(ToInt32(2147483648.0), ShopError);
}

TEST(NumberText, WritesBareNumbers) {
  EXPECT_EQ(NumberText(-3), "-3");
  EXPECT_EQ(NumberText(12), "12");
  EXPECT_EQ(NumberText(2.5), "2.5");
  EXPECT_EQ(NumberText(-0.0), "0");
  EXPECT_EQ(SignedText(int64_t{479}), " 479");
  EXPECT_EQ(SignedText(int64_t{-2}), "-2");
  EXPECT_EQ(SignedText(40000.0), " 40000");
}

}  // namespace
}  // namespace bazaro
