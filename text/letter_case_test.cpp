#include <gtest/gtest.h>

#include <string>

#include "text/letter_case.h"

namespace bazaro {
namespace {

TEST(UpperCase, Windows1252CoversTheCodePagesLetters) {
  struct Case {
    const char* text;
    const char* upper;
  } cases[] = {
      {"caf\xE9 cr\xE8me", "CAF\xC9 CR\xC8ME"},          // é è
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},          // š œ ž ÿ
      {"\xE0\xFE\xF7", "\xC0\xDE\xF7"},                  // à þ, the division sign stays
      {"\xDF\xB5\x83\xAA", "\xDF\xB5\x83\xAA"},          // ß µ ƒ ª have no upper case here
      {"ab-12 \xC9", "AB-12 \xC9"},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCase(c.text, Charset::kWindows1252), c.upper) << c.text;
  // The ASCII form leaves every byte above 127 alone.
  EXPECT_EQ(UpperCase("caf\xE9"), "CAF\xE9");
}

TEST(UpperCase, Utf8FollowsUnicodeAndKeepsMalformedBytes) {
  struct Case {
    const char* text;
    const char* upper;
    bool well_formed;
  } cases[] = {
      {"caf\xC3\xA9 cr\xC3\xA8me", "CAF\xC3\x89 CR\xC3\x88ME", true},  // café crème
      {"\xC5\xA1\xC3\xBF\xCE\xB1", "\xC5\xA0\xC5\xB8\xCE\x91", true},  // š ÿ α
      {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E", true},                  // ß stays one character
      {"\xE2\x80\x94 x", "\xE2\x80\x94 X", true},                      // a dash has no case
      {"a\xC3", "A\xC3", false},                                       // cut off at the end
      {"\xC3(b", "\xC3(B", false},                                     // lead byte without its tail
      {"\xA9z", "\xA9Z", false},                                       // stray continuation byte
      {"\xC0\xAF", "\xC0\xAF", false},                                 // overlong "/"
      {"\xED\xA0\x80", "\xED\xA0\x80", false},                         // surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", false},                 // beyond U+10FFFF
      {"\xFF\xE9", "\xFF\xE9", false},                                 // Windows-1252 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCase(c.text, Charset::kUtf8), c.upper) << c.text;
    EXPECT_EQ(IsWellFormed(c.text, Charset::kUtf8), c.well_formed) << c.text;
    EXPECT_TRUE(IsWellFormed(c.text, Charset::kWindows1252));
  }
}

TEST(CharacterCount, CountsCharactersNotBytesInUtf8) {
  EXPECT_EQ(CharacterCount("caf\xC3\xA9", Charset::kUtf8), 4u);
  EXPECT_EQ(CharacterCount("\xE2\x80\x94", Charset::kUtf8), 1u);
  EXPECT_EQ(CharacterCount("\xC3\xA9", Charset::kWindows1252), 2u);
  EXPECT_EQ(CharacterCount("", Charset::kUtf8), 0u);
}

TEST(Charset, NamesBothWays) {
  EXPECT_EQ(CharsetNamed("UTF-8"), Charset::kUtf8);
  EXPECT_EQ(CharsetNamed("windows-1252"), Charset::kWindows1252);
  EXPECT_EQ(CharsetNamed("latin1"), std::nullopt);
  EXPECT_EQ(CharsetNamed("utf8"), std::nullopt);
  EXPECT_EQ(CharsetName(Charset::kUtf8), "utf-8");
  EXPECT_EQ(CharsetName(Charset::kWindows1252), "windows-1252");
}

}  // namespace
}  // namespace bazaro
