/*
 * Tests each toolkit function against tables of cases, with a message on every expectation that
 * names the failing case. RaisedNumber turns a thrown ShopError into its number, so overflow tests
 * can compare it with kOverflow. Mode "A" of RemoveText is also checked exhaustively against a
 * plain rescanning reference. The temp-file fixture makes a private directory in SetUp and records
 * every name Make returns. TearDown unlinks those names before removing the directory, because the
 * directory can only be removed once it is empty.
 */
#include "text/toolkit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "text/shop_error.h"

namespace bazaro {
namespace {

// Runs `call` and returns the number of the ShopError it raised (0 if none).
template <typename F>
int RaisedNumber(F call) {
  // Only ShopError is caught; any other exception escapes to the test framework and fails the
  // test. Returning 0 keeps "nothing raised" apart from every error number a test compares
  // against.
  try {
    call();
  } catch (const ShopError& e) {
    return e.number();
  }
  return 0;
}

TEST(ArgTest, ReadsNumbersAndWholeNumberTexts) {
  // AsNumber accepts a sign, a leading or trailing dot and surrounding blanks. It rejects
  // exponents, inner blanks, a blank after the sign, a lone dot, and empty or blank-only text.
  struct Case {
    Arg arg;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {Arg(7), 7},          {Arg(-2.5), -2.5},     {Arg("12"), 12},     {Arg("  12 "), 12},
      {Arg("-3"), -3},      {Arg("+4"), 4},        {Arg(".5"), 0.5},    {Arg("5."), 5},
      {Arg("2.25"), 2.25},  {Arg(""), std::nullopt}, {Arg("  "), std::nullopt},
      {Arg("1 2"), std::nullopt},  {Arg("12abc"), std::nullopt}, {Arg("1.2.3"), std::nullopt},
      {Arg("."), std::nullopt},    {Arg("- 1"), std::nullopt},   {Arg("1e3"), std::nullopt},
      {Arg("$5"), std::nullopt},   {Arg(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.arg.AsNumber(), c.expected) << "text '" << c.arg.text() << "'";
  }
  // An empty text is still present; only a default-constructed Arg is absent.
  EXPECT_TRUE(Arg().absent());
  EXPECT_FALSE(Arg("").absent());
}

TEST(ReverseTextTest, ReversesCharacters) {
  EXPECT_EQ(ReverseText(""), "");
  EXPECT_EQ(ReverseText("a"), "a");
  EXPECT_EQ(ReverseText("abc"), "cba");
}

struct RemoveCase {
  std::string text, search;
  Arg mode;
  std::string expected;
};

// An absent or empty mode removes every occurrence, and so does any text whose first character is
// not L, T or B in either case. Removal rescans the joins it forms: "aaabbbc" minus "ab" gives
// "aabbc", then "abc", then "c". A number picks one occurrence, counted from the left when
// positive and from the right when negative. A count beyond the occurrences leaves the text
// unchanged. A fraction rounds half to even, so 2.5 picks the second occurrence, 3.5 the fourth,
// and 0.4 none.
TEST(RemoveTextTest, ModesSelectOccurrences) {
  const RemoveCase cases[] = {
      // The cart name: the dots of a network address go.
      {"192.168.10.7", ".", Arg(), "192168107"},
      {"abc", "", Arg(), "abc"},
      {"", "x", Arg(), ""},
      {"a.b", ".", Arg(""), "ab"},
      // Mode "A" removes occurrences formed where pieces join, too.
      {"aabb", "ab", Arg(), ""},
      {"aabb", "ab", Arg("A"), ""},
      {"aaabbbc", "ab", Arg(), "c"},
      {"xxaxx", "x", Arg("L"), "axx"},
      {"xxaxx", "x", Arg("l"), "axx"},
      {"xxaxx", "x", Arg("Leading"), "axx"},
      {"xxaxx", "x", Arg("T"), "xxa"},
      {"xxaxx", "x", Arg("t"), "xxa"},
      {"xxaxx", "x", Arg("B"), "a"},
      {"xxaxx", "x", Arg("b"), "a"},
      {"xxaxx", "x", Arg("Q"), "a"},   // other letters act as "A"
      {"xxaxx", "x", Arg(" L"), "a"},  // the first character counts: a blank
      {"xxx", "xx", Arg("L"), "x"},
      {"xxx", "xx", Arg("T"), "x"},
      {"xxxxx", "xx", Arg("B"), "x"},
      // Numeric modes: n-th from the left or from the right, 0 for none.
      {"a.b.c", ".", Arg(2), "a.bc"},
      {"a.b.c", ".", Arg(-1), "a.bc"},
      {"a.b.c", ".", Arg(-2), "ab.c"},
      {"a.b.c", ".", Arg(1), "ab.c"},
      {"a.b.c", ".", Arg(3), "a.b.c"},
      {"a.b.c", ".", Arg(-3), "a.b.c"},
      {"a.b.c", ".", Arg(0), "a.b.c"},
      {"a.b.c", ".", Arg(" 2 "), "a.bc"},
      {"a.b.c", ".", Arg("-1"), "a.bc"},
      {"a.b.c", ".", Arg(0.4), "a.b.c"},
      {"a.b.c.d.e", ".", Arg(2.5), "a.bc.d.e"},   // half to even: 2
      {"a.b.c.d.e", ".", Arg(3.5), "a.b.c.de"},   // half to even: 4
      {"a.b.c.d.e", ".", Arg("1.5"), "a.bc.d.e"},  // 2
      // Occurrences do not overlap: from the left xx|xx|x, from the right x|xx|xx.
      {"xxxxx", "xx", Arg(3), "xxxxx"},
      {"axxxb", "xx", Arg(1), "axb"},
      {"axxxb", "xx", Arg(-1), "axb"},
      {"abxab", "ab", Arg(-1), "abx"},
      {"a.b", ".", Arg(-2147483647 - 1), "a.b"},
      {"a.b", ".", Arg(2147483647), "a.b"},
  };
  for (const RemoveCase& c : cases) {
    EXPECT_EQ(RemoveText(c.text, c.search, c.mode), c.expected)
        << c.text << " / " << c.search << " / mode '" << c.mode.text() << "'";
  }
}

// The plain reading of mode "A": cut the first occurrence out, search the
// whole text again, until none is left.
std::string RemoveAllByRescanning(std::string text, const std::string& search) {
  // The reference removes the first occurrence and searches the whole text again each time, so a
  // match formed across a join is always found.
  for (size_t pos; (pos = text.find(search)) != std::string::npos;) text.erase(pos, search.size());
  return text;
}

TEST(RemoveTextTest, ModeAMatchesRepeatedRemovalOfFirstOccurrence) {
  const std::string searches[] = {"a", "ab", "aa", "aba", "aab", "abab", "abaab", "bab"};
  // Each text of length 0 to 11 is built from bits, with bit i choosing 'b' over 'a' at place i.
  // This covers all 4095 such texts for each of the eight searches.
  for (int length = 0; length <= 11; ++length) {
    for (int bits = 0; bits < (1 << length); ++bits) {
      std::string text;
      for (int i = 0; i < length; ++i) text += (bits >> i) & 1 ? 'b' : 'a';
      for (const std::string& search : searches) {
        // ASSERT stops at the first mismatch instead of reporting thousands of failures.
        ASSERT_EQ(RemoveText(text, search), RemoveAllByRescanning(text, search))
            << text << " / " << search;
      }
    }
  }
}

// Each value lies outside the 32-bit range once rounded. 2147483647.5 rounds half to even up to
// 2147483648, and the 400-digit text is far beyond the range.
TEST(RemoveTextTest, ModeOutsideThirtyTwoBitsRaisesOverflow) {
  const Arg too_large[] = {Arg(2147483648.0), Arg(-2147483649.0), Arg("2147483648"),
                           Arg(" -2147483649 "), Arg(2147483647.5), Arg(1e300),
                           Arg(std::string(400, '9'))};
  for (const Arg& mode : too_large) {
    EXPECT_EQ(RaisedNumber([&] { RemoveText("a.b", ".", mode); }), kOverflow) << mode.text();
    EXPECT_EQ(RaisedNumber([&] { ReplaceText("a.b", ".", "-", mode); }), kOverflow)
        << mode.text();
  }
  // The mode is only read once there is something to search for.
  EXPECT_EQ(RemoveText("a.b", "", Arg(1e300)), "a.b");
  // An empty text returns before the mode is read.
  EXPECT_EQ(ReplaceText("", ".", "-", Arg(1e300)), "");
  // A tiny fraction with many digits is simply 0.
  EXPECT_EQ(RemoveText("a.b", ".", Arg("0." + std::string(400, '0') + "1")), "a.b");
}

struct ReplaceCase {
  std::string text, search, replacement;
  Arg mode;
  std::string expected;
};

TEST(ReplaceTextTest, ModesSelectOccurrences) {
  // Replacement output is never searched again, so "xax" with x to "xx" stops at "xxaxx".
  // Occurrences are taken without overlap in the direction of the count: "aaa" with "aa" to "b"
  // gives "ba" from the left and "ab" from the right.
  const ReplaceCase cases[] = {
      {"", "x", "y", Arg(), ""},
      {"", "x", "y", Arg("L"), ""},
      {"", "x", "y", Arg(1), ""},
      {"abc", "", "y", Arg(), "abc"},
      {"a.b.c", ".", "-", Arg(), "a-b-c"},
      {"a.b.c", ".", "-", Arg(""), "a-b-c"},
      // Replaced text is never searched again.
      {"xax", "x", "xx", Arg("A"), "xxaxx"},
      {"aabb", "ab", "", Arg(), "ab"},
      {"aaa", "aa", "b", Arg(), "ba"},
      {"xxa", "x", "xx", Arg("L"), "xxxxa"},
      {"xxa", "x", "", Arg("L"), "a"},
      {"axx", "x", "xx", Arg("T"), "axxxx"},
      {"axx", "x", "y", Arg("t"), "ayy"},
      {"aaa", "aa", "b", Arg("T"), "ab"},
      {"xxaxx", "x", "y", Arg("B"), "yyayy"},
      {"xax", "x", "xx", Arg("B"), "xxaxx"},
      {"xxaxx", "x", "y", Arg("z"), "yyayy"},
      {"abab", "ab", "X", Arg("L"), "XX"},
      {"a.b.c", ".", "-", Arg(2), "a.b-c"},
      {"a.b.c", ".", "-", Arg(-1), "a.b-c"},
      {"a.b.c", ".", "-", Arg(-2), "a-b.c"},
      {"a.b.c", ".", "-", Arg(3), "a.b.c"},
      {"a.b.c", ".", "-", Arg(0), "a.b.c"},
      // From the right the replacement keeps its own order.
      {"abxab", "ab", "123", Arg(-1), "abx123"},
      {"aaa", "aa", "b", Arg(-1), "ab"},
      {"aaa", "aa", "b", Arg(1), "ba"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.search, c.replacement, c.mode), c.expected)
        << c.text << " / " << c.search << " -> " << c.replacement << " / mode '"
        << c.mode.text() << "'";
  }
}

TEST(TokenTest, CountSplitAndGet) {
  // An empty separator splits at blanks. A trailing separator adds an empty last token, and an
  // empty text has no tokens.
  EXPECT_EQ(CountTokens("x y z", ""), 3);
  EXPECT_EQ(CountTokens("x y z", " "), 3);
  EXPECT_EQ(CountTokens("a,b,", ","), 3);
  EXPECT_EQ(CountTokens("a,,b", ","), 3);
  EXPECT_EQ(CountTokens("", ","), 0);
  EXPECT_EQ(CountTokens("abc", ","), 1);
  EXPECT_EQ(CountTokens("aaa", "aa"), 2);  // no overlap

  using V = std::vector<std::string>;
  // Unlike CountTokens, which gives 0 for an empty text, SplitText returns one empty piece.
  EXPECT_EQ(SplitText("", ","), V{""});
  EXPECT_EQ(SplitText("abc", ","), V{"abc"});
  EXPECT_EQ(SplitText(",a,,b,", ","), (V{"", "a", "", "b", ""}));
  EXPECT_EQ(SplitText("x y", ""), (V{"x", "y"}));
  EXPECT_EQ(SplitText("a<>b<>c", "<>"), (V{"a", "b", "c"}));

  struct Case {
    std::string text, separator;
    int32_t n;
    std::string expected;
  };
  // GetToken counts from the end when n is negative. Zero, or a count beyond the tokens either
  // way, gives empty text, including at both 32-bit extremes.
  const Case cases[] = {
      {"x,y,z", ",", -1, "z"},  {"x,y,z", ",", 2, "y"},   {"x,y,z", ",", 4, ""},
      {"x,y,z", ",", 0, ""},    {"x,y,z", ",", 1, "x"},   {"x,y,z", ",", -3, "x"},
      {"x,y,z", ",", -4, ""},   {"", ",", 1, ""},         {"x y", "", 2, "y"},
      {"a,,b", ",", 2, ""},     {"ab<>cd<>ef", "<>", -2, "cd"},
      {"ab<>cd", "<>", -1, "cd"},  // the separator reverses with the text
      {"x,y", ",", 2147483647, ""}, {"x,y", ",", -2147483647 - 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetToken(c.text, c.separator, c.n), c.expected) << c.text << " n=" << c.n;
  }
}

TEST(DeleteCharsTest, PositionAndCount) {
  struct Case {
    std::string text;
    int32_t position;
    Arg count;
    std::string expected;
  };
  // Position is 1-based, and an absent count deletes to the end. A position outside 1..length, or
  // a count that is zero, negative or not a number, leaves the text unchanged. 2.5 rounds to 2, so
  // "bc" goes and "adef" remains. A count running past the end is cut at the end: 99 at position 4
  // leaves "abc".
  const Case cases[] = {
      {"abcdef", 2, Arg(3), "aef"},       {"abcdef", 2, Arg(), "a"},
      {"abcdef", 7, Arg(1), "abcdef"},    {"abcdef", 0, Arg(1), "abcdef"},
      {"abcdef", -1, Arg(), "abcdef"},    {"", 1, Arg(), ""},
      {"abcdef", 6, Arg(), "abcde"},      {"abcdef", 1, Arg(), ""},
      {"abcdef", 2, Arg(0), "abcdef"},    {"abcdef", 2, Arg(-2), "abcdef"},
      {"abcdef", 2, Arg(" 3 "), "aef"},   {"abcdef", 2, Arg("x"), "abcdef"},
      {"abcdef", 2, Arg(""), "abcdef"},   {"abcdef", 2, Arg(2.5), "adef"},
      {"abcdef", 4, Arg(99), "abc"},      {"abcdef", 4, Arg(2147483647), "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteChars(c.text, c.position, c.count), c.expected)
        << c.text << " at " << c.position << " count '" << c.count.text() << "'";
  }
  // At a position inside the text the count is read, and a value outside 32 bits raises kOverflow.
  EXPECT_EQ(RaisedNumber([] { DeleteChars("abc", 1, Arg("2147483648")); }), kOverflow);
  EXPECT_EQ(RaisedNumber([] { DeleteChars("abc", 1, Arg(-3e9)); }), kOverflow);
  EXPECT_EQ(DeleteChars("abc", 9, Arg("2147483648")), "abc");  // count not reached
}

TEST(OverlayTextTest, PositionAndFill) {
  struct Case {
    std::string text, insert;
    Arg position, fill;
    std::string expected;
  };
  // An absent, zero, negative or non-numeric position acts as 1, and so do positions above
  // 1024000, without overflow. Past the end, the gap is padded with the first character of fill, a
  // blank by default. For "abc" at 5 that is one '*' before "XY". A numeric fill of 7 pads with
  // '7'.
  const Case cases[] = {
      {"abc", "XY", Arg(5), Arg("*"), "abc*XY"},
      {"abc", "XY", Arg(), Arg("*"), "XYc"},
      {"abc", "XY", Arg(2), Arg(), "aXY"},
      {"abc", "XY", Arg(6), Arg(), "abc  XY"},
      {"abc", "XY", Arg(6), Arg(""), "abc  XY"},
      {"abc", "XY", Arg(6), Arg("-+"), "abc--XY"},
      {"abc", "XY", Arg(6), Arg(7), "abc77XY"},
      {"abcdef", "XY", Arg(3), Arg(), "abXYef"},
      {"abc", "XY", Arg(-5), Arg("*"), "abc*XY"},
      {"abc", "XY", Arg(" 2 "), Arg(), "aXY"},
      {"abc", "XY", Arg(0), Arg(), "XYc"},
      {"abc", "XY", Arg("two"), Arg(), "XYc"},
      {"abc", "XY", Arg(1024001), Arg(), "XYc"},
      {"abc", "XY", Arg(1e12), Arg(), "XYc"},  // no overflow: falls back
      {"abc", "", Arg(5), Arg("*"), "abc"},
      {"", "XY", Arg(2), Arg("."), ".XY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverlayText(c.text, c.insert, c.position, c.fill), c.expected)
        << c.text << " / " << c.insert << " at '" << c.position.text() << "'";
  }
  // Position 1024000 is still honoured: 1023996 blanks follow "abc", and "XY" ends the text,
  // giving 1024001 characters.
  const std::string far = OverlayText("abc", "XY", Arg(1024000));
  EXPECT_EQ(far.size(), 1024001u);
  EXPECT_EQ(far.substr(far.size() - 3), " XY");
}

TEST(InsertTextTest, WidthAndFill) {
  struct Case {
    std::string text, insert;
    Arg width, fill;
    std::string expected;
  };
  // Width is how many characters of the text come before the insert, padded with fill when the
  // text is shorter: width 5 on "abc" adds two fill characters. An absent or non-numeric width, or
  // a width above 500000, puts the insert first. Width -2 gives "abXYc".
  const Case cases[] = {
      {"abc", "XY", Arg(5), Arg("*"), "abc**XY"},
      {"abc", "XY", Arg(1), Arg("*"), "aXYbc"},
      {"abc", "XY", Arg(), Arg("*"), "XYabc"},
      {"abc", "XY", Arg(3), Arg("*"), "abcXY"},
      {"abc", "XY", Arg(0), Arg(), "XYabc"},
      {"abc", "XY", Arg(-2), Arg(), "abXYc"},
      {"abc", "XY", Arg(5), Arg(), "abc  XY"},
      {"abc", "XY", Arg("5"), Arg(""), "abc  XY"},
      {"abc", "XY", Arg("wide"), Arg(), "XYabc"},
      {"abc", "XY", Arg(500001), Arg(), "XYabc"},
      {"abc", "XY", Arg(1e15), Arg(), "XYabc"},
      {"abc", "", Arg(5), Arg("*"), "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsertText(c.text, c.insert, c.width, c.fill), c.expected)
        << c.text << " / " << c.insert << " width '" << c.width.text() << "'";
  }
  // Width 500000 on an empty text gives 500000 blanks followed by "XY".
  EXPECT_EQ(InsertText("", "XY", Arg(500000)).size(), 500002u);
}

TEST(UrlEncodeTest, SafeCharactersPassOthersAreEscaped) {
  struct Case {
    std::string text, expected;
  };
  // Letters, digits and . - _ * pass unchanged, and a blank becomes '+'. Every other byte,
  // including '~', NUL and bytes from 0x80, becomes '%' and two uppercase hex digits.
  const Case cases[] = {
      {"A b+d", "A+b%2Bd"},
      {"\t", "%09"},
      {"azAZ09.-_*", "azAZ09.-_*"},
      {"a&b=c/d?%", "a%26b%3Dc%2Fd%3F%25"},
      {"~\n", "%7E%0A"},
      {std::string("\0\x7F\x80\xFF", 4), "%00%7F%80%FF"},
      {"  ", "++"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.text), c.expected) << c.text;
}

class MakeTempFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so afterwards the array holds the new directory's
    // name.
    char pattern[] = "/tmp/toolkit_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Files go first because rmdir fails on a directory that still holds them.
    for (const std::string& name : made_) unlink(name.c_str());
    rmdir(dir_.c_str());
  }
  std::string Make(const std::string& directory, const std::string& prefix) {
    std::string name = MakeTempFileName(directory, prefix);
    // A failed call returns empty text and leaves nothing to clean up.
    if (!name.empty()) made_.push_back(name);
    return name;
  }
  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(MakeTempFileNameTest, CreatesEmptyUniqueFilesInTheDirectory) {
  const std::string first = Make(dir_, "ord");
  // With a trailing slash, the name must still start with the directory, one '/', then the prefix,
  // as checked below.
  const std::string second = Make(dir_ + "/", "ord");
  for (const std::string& name : {first, second}) {
    // rfind from position 0 returning 0 means the name starts with that text.
    ASSERT_EQ(name.rfind(dir_ + "/ord", 0), 0u) << name;
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
  }
  EXPECT_NE(first, second);
}

TEST_F(MakeTempFileNameTest, EmptyTextWhenNoFileCanBeMade) {
  // A directory that does not exist yields empty text.
  EXPECT_EQ(Make(dir_ + "/missing", "ord"), "");
  EXPECT_EQ(Make(dir_, "../ord"), "");  // would leave the directory
}

}  // namespace
}  // namespace bazaro
