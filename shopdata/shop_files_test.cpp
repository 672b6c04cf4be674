/*
 * Checks that the builders give the expected names for a caller stem and for key paths. It also
 * checks that ParseShopFileName reads each shop name back to its kind, stem and order number,
 * while look-alike names fall to another kind.
 */
#include "shopdata/shop_files.h"

#include <gtest/gtest.h>

namespace bazaro {
namespace {

// Builders given no key path use bazaro.key in the working directory.
TEST(ShopFiles, NamesBuiltFromAStem) {
  EXPECT_EQ(CartFileName("681020"), "681020.txt");
  EXPECT_EQ(CardAttemptFile("681020"), "681020.bad");
  EXPECT_EQ(LockFileName("681020"), "681020.lck");
  EXPECT_EQ(OrderFileName("681020", 12), "681020-12.ord");
  EXPECT_EQ(NextCardKeyFile(), "bazaro.key.next");
  EXPECT_EQ(CardKeyLockFile(), "bazaro.key.lck");
  EXPECT_EQ(KeyRotationLockFile(), "bazaro.rotation.lck");
  EXPECT_EQ(KeyRotationLockFile("/srv/shop/bazaro.key"), "/srv/shop/bazaro.rotation.lck");
  EXPECT_EQ(OrderFileNameAsEntered("681020-1"), "681020-1.ord");
  // A typed ".ord" is upper-cased and kept, with no second suffix added; "a.ord.x" shows that
  // ".ORD" is found anywhere in the name.
  EXPECT_EQ(OrderFileNameAsEntered("681020-1.ord"), "681020-1.ORD");
  EXPECT_EQ(OrderFileNameAsEntered("a.ord.x"), "A.ORD.X");
}

// Every name the shop builds reads back as what it is; names that only
// look alike are no shop file of that kind.
TEST(ShopFiles, ParseReadsEveryNameBack) {
  // One row per name, with the expected kind, stem and number; the stem is empty and the number 0
  // when the name carries neither.
  struct Case {
    const char* name;
    ShopFileKind kind;
    const char* stem;
    long number;
  };
  using K = ShopFileKind;
  const Case cases[] = {
      {"bazaro.ini", K::kShopConfig, "", 0},
      {"bazaro.conf", K::kSettings, "", 0},
      {"page-head.htm", K::kPageHead, "", 0},
      {"bazaro.key", K::kCardKey, "", 0},
      {"bazaro.key.next", K::kNextCardKey, "", 0},
      {"bazaro.key.lck", K::kCardKeyLock, "", 0},
      {"bazaro.rotation.lck", K::kKeyRotationLock, "", 0},
      {"card-views.log", K::kCardViewsLog, "", 0},
      {"notfound.log", K::kNotFoundLog, "", 0},
      {"notified.log", K::kNotifiedLog, "", 0},
      {"notify.lck", K::kNotifyLock, "", 0},
      {"681020.txt", K::kCart, "681020", 0},
      {"681020.bad", K::kCardAttempts, "681020", 0},
      {"681020.lck", K::kCallerLock, "681020", 0},
      {"db8:1::7.txt", K::kCart, "db8:1::7", 0},
      {"681020-1.ord", K::kOrder, "681020", 1},
      {"681020-32768.ORD", K::kOrder, "681020", 32768},
      {"a-b-7.ord", K::kOrder, "a-b", 7},
      {"681020.ord", K::kOrder, "", 0},
      {"681020-.ord", K::kOrder, "", 0},
      {"681020-1x.ord", K::kOrder, "", 0},
      {"681020-1234567890.ord", K::kOrder, "", 0},
      {"681020.txt.a1B2c3.tmp", K::kTemporary, "", 0},
      {"681020-1.ord.Q00001.tmp", K::kTemporary, "", 0},
      {"bazaro.key.AbCdEf", K::kTemporary, "", 0},
      {"bazaro.key.AbCdE", K::kOther, "", 0},
      {".x.ord", K::kOther, "", 0},
      {"catalog.txt", K::kOther, "", 0},
      {"681020.TXT", K::kOther, "", 0},
      {".txt", K::kOther, "", 0},
      {"x.tmp", K::kOther, "", 0},
      {"BAZARO.INI", K::kOther, "", 0},
  };
  // Each expectation streams the case's name, and EXPECT keeps going, so one bad row does not hide
  // the rest.
  for (const Case& c : cases) {
    ShopFileName parsed = ParseShopFileName(c.name);
    EXPECT_EQ(parsed.kind, c.kind) << c.name;
    EXPECT_EQ(parsed.stem, c.stem) << c.name;
    EXPECT_EQ(parsed.number, c.number) << c.name;
    // numbered is expected exactly when the number is nonzero, so no row can use order number 0 as
    // a numbered order.
    EXPECT_EQ(parsed.numbered, c.number != 0) << c.name;
  }
}

}  // namespace
}  // namespace bazaro
