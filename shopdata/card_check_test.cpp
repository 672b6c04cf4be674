/*
 * Checks CheckCardNumber and CardDigits against fixed cases, every one-digit change and every
 * neighbour swap of a passing number, and a digit sum large enough to overflow. The expected
 * results agree with a sum in which every second digit from the right is doubled, 18 counts as 9,
 * and the number passes when the sum ends in 0.
 */
#include "shopdata/card_check.h"

#include <gtest/gtest.h>

#include <string>

#include "text/shop_error.h"

namespace bazaro {
namespace {

// Spaces, dashes and letters do not count, and a value with no digits passes. "125" sums 5 + 2·2 +
// 1 = 10 and passes, "126" sums 11, and "152" sums 2 + 1 + 1 = 4.
TEST(CardCheck, Examples) {
  struct Case {
    const char* number;
    bool passes;
  } cases[] = {
      {"125", true},   {"126", false},        {"152", false},
      {"1 2 5", true}, {"1-2-5", true},       {"1 2-5", true},
      {"", true},      {"abc", true},         {"   ", true},
      {"0", true},     {"5", false},          {"18", true},
      {"4111 1111 1111 1111", true},          {"4111-1111-1111-1112", false},
      {"79927398713", true},                  {"1234567812345670", true},
      {"1234567812345678", false},            {"1234567890123456789012345678901234567898", true},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckCardNumber(c.number), c.passes) << '"' << c.number << '"';
}

TEST(CardCheck, DigitsOnlyInOrder) {
  EXPECT_EQ(CardDigits("4a1-1 1/x9"), "41119");
  EXPECT_EQ(CardDigits("\xB2:;/"), "");  // bytes just outside "0" to "9" and above 127
}

TEST(CardCheck, CatchesEveryChangedDigitAndMostSwaps) {
  const std::string good = "4539148803436467";
  ASSERT_TRUE(CheckCardNumber(good));
  for (size_t i = 0; i < good.size(); ++i) {
    for (char d = '0'; d <= '9'; ++d) {
      if (d == good[i]) continue;
      std::string changed = good;
      changed[i] = d;
      EXPECT_FALSE(CheckCardNumber(changed)) << changed;
    }
  }
  for (size_t i = 0; i + 1 < good.size(); ++i) {
    if (good[i] == good[i + 1]) continue;
    std::string swapped = good;
    std::swap(swapped[i], swapped[i + 1]);
    // A 9 counts 9 whether doubled or not and a 0 counts 0, so a swap of these two leaves the sum
    // unchanged.
    bool nine_and_zero = (good[i] == '0' && good[i + 1] == '9') || (good[i] == '9' && good[i + 1] == '0');
    EXPECT_EQ(CheckCardNumber(swapped), nine_and_zero) << swapped;
  }
  // 0 and 9 side by side are the one swap the check cannot see.
  EXPECT_TRUE(CheckCardNumber("091"));
  // "091" sums 1 + 9 + 0 = 10 and "901" sums 1 + 0 + 9 = 10.
  EXPECT_TRUE(CheckCardNumber("901"));
}

TEST(CardCheck, SixteenBitSumOverflows) {
  // Each 9 adds 9 or 9 (18 -> 9): 3,640 of them sum to 32,760 and fit.
  std::string fits(3640, '9');
  fits += '0';  // check digit of a sum ending in 0
  EXPECT_TRUE(CheckCardNumber(fits));
  // 3,642 nines sum to 32,778, which is past 32,767, the largest signed 16-bit value, so the check
  // must raise kOverflow.
  std::string too_long(3642, '9');
  try {
    CheckCardNumber(too_long);
    ADD_FAILURE() << "no overflow";
  } catch (const ShopError& error) {
    EXPECT_EQ(error.number(), kOverflow);
  }
}

}  // namespace
}  // namespace bazaro
