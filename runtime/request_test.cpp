/*
 * Tests the form decoding of the request code: how url-encoded texts split into the field table,
 * the cap that keeps the table one entry past kMaxFormFields, how repeated fields are joined, the
 * escapes UrlDecode accepts and refuses, and how UserText is escaped when put into a line. The
 * Parse helper builds each table the way a request does.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/request.h"
#include "text/shop_error.h"
#include "runtime/user_text.h"

namespace bazaro {
namespace {

// Every text goes into the same table, which starts with its empty entry 0, just as ReadFormData
// feeds the body and then the query string.
FormFields Parse(std::initializer_list<std::string_view> texts) {
  FormFields fields(1);
  for (auto text : texts) ParseFormPairs(text, fields);
  return fields;
}

TEST(ParseFormPairs, SplitsAsTheFormDecoderDoes) {
  FormFields fields = Parse({"f1=ABC&f2=10"});
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[1].Name, "f1");
  EXPECT_EQ(fields[2].Value, "10");
  EXPECT_EQ(GetFormField(fields, "F1"), "ABC");

  // A name runs from just after the last pair's "&" up to the next "=", so an "&" with no "="
  // becomes part of the following name: "flag&a" and "&b".
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  } cases[] = {
      {"a=b=c", "a", "b=c"},
      {"flag&a=1", "flag&a", "1"},
      {"a=1&&b=2", "&b", "2"},
      {"=x", "", "x"},
      {"n%26m=v%3Dw", "n&m", "v=w"},
  };
  for (const auto& c : cases) {
    FormFields one = Parse({c.text});
    bool found = false;
    for (size_t i = 1; i < one.size(); ++i) found |= one[i].Name == c.name && one[i].Value == c.value;
    EXPECT_TRUE(found) << c.text;
  }
  EXPECT_EQ(Parse({"a=b=c"}).size(), 3u);  // one entry stays empty
  EXPECT_EQ(Parse({"no pairs here"}).size(), 1u);
}

// The table never grows past one entry beyond its limit, however many "="
// a text holds; a lookup then fails as it would on the whole table, and a
// bad escape among the pairs not kept is still found.
TEST(ParseFormPairs, TheTableStopsOnePastItsLimit) {
  std::string pairs;
  // There are 32767 pairs, which with entry 0 makes exactly kMaxFormFields entries, the most a
  // lookup accepts.
  for (int i = 1; i < 32768; ++i) pairs += "f=" + std::to_string(i) + "&";
  FormFields full = Parse({pairs});
  EXPECT_EQ(full.size(), kMaxFormFields);
  EXPECT_EQ(GetFormField(full, "f").substr(0, 6), "1;2;3;");

  // Each text here needs more than the limit: a million pairs with empty names, one pair over the
  // limit, and twice the limit. Each table stops at 32769 entries.
  for (std::string text : {std::string(1048576, '='), pairs + "g=1", pairs + pairs}) {
    FormFields fields = Parse({text});
    EXPECT_EQ(fields.size(), kMaxFormFields + 1);
    try {
      GetFormField(fields, "f");
      ADD_FAILURE() << "no overflow";
    } catch (const ShopError& error) {
      EXPECT_EQ(error.number(), kOverflow);
    }
  }
  // Body and query string together count too.
  EXPECT_EQ(Parse({pairs, "g=1"}).size(), kMaxFormFields + 1);
  // The bad escape lies among the pairs past the kept entries, yet decoding it still raises.
  EXPECT_THROW(Parse({pairs + pairs + "x=%G1"}), ShopError);
}

TEST(GetFormField, JoinsRepeatedFields) {
  EXPECT_EQ(GetFormField(Parse({"f1=x", "f1=y"}), "f1"), "x;y");
  // An empty first value leaves the result empty, so "a" is stored with no ";" in front of it.
  EXPECT_EQ(GetFormField(Parse({"f=&f=a"}), "f"), "a");
  // After "a", the empty value still appends ";", giving "a;", and then ";b".
  EXPECT_EQ(GetFormField(Parse({"f=a&f=&f=b"}), "f"), "a;;b");
  EXPECT_EQ(GetFormField(Parse({"Field15=c"}), "field15"), "c");
  EXPECT_EQ(GetFormField(Parse({"f=a"}), "g"), "");
}

TEST(UrlDecode, PlusAndEscapes) {
  EXPECT_EQ(UrlDecode("a+b%21"), "a b!");
  EXPECT_EQ(UrlDecode("%41"), "A");
  EXPECT_EQ(UrlDecode("%2541"), "%41");
  EXPECT_EQ(UrlDecode("%2B"), "+");
  EXPECT_EQ(UrlDecode("%e9"), "\xe9");
  EXPECT_EQ(UrlDecode("a%00b"), std::string("a\0b", 3));
  // A single hexadecimal digit at the very end of the text is decoded by itself: "%4" gives byte
  // 4.
  EXPECT_EQ(UrlDecode("x%4"), "x\x04");
  // "%4 " has a second character that is not a hexadecimal digit, and a lone "%" has no digit
  // after it.
  for (const char* bad : {"%", "x%", "%GG", "%4 ", "%x1"}) {
    try {
      UrlDecode(bad);
      ADD_FAILURE() << bad;
    } catch (const ShopError& error) {
      EXPECT_EQ(error.number(), kUrlDecodeError);
      EXPECT_EQ(error.description(), "Invalid data passed to UrlDecode() function.");
    }
  }
}

TEST(UserText, EscapesMarkupWhenPutIntoALine) {
  UserText value("<b>\"Tom & Jerry\"</b>");
  EXPECT_EQ("<td>" + value + "</td>", "<td>&lt;b&gt;&quot;Tom &amp; Jerry&quot;&lt;/b&gt;</td>");
  EXPECT_EQ(value.text(), "<b>\"Tom & Jerry\"</b>");
  // Bytes above 127 are not one of the four markup characters, so they pass through unchanged.
  EXPECT_EQ(HtmlEscape("plain \xe9 text"), "plain \xe9 text");
}

}  // namespace
}  // namespace bazaro
