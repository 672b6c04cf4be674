// The text toolkit. Each function is checked against its definition, read
// literally (repeated searches over the whole text, reversing for counts
// from the end), and against the other functions where they must agree:
// - ReverseText twice is the identity;
// - RemoveText "A" leaves no occurrence and equals removing the first
//   occurrence over and over; "L", "T", "B" strip whole occurrences at the
//   ends only; a count removes exactly that occurrence;
// - ReplaceText "A" equals joining SplitText's tokens with the replacement;
// - CountTokens, GetToken and SplitText agree, and the tokens joined with
//   the separator give the text back;
// - DeleteChars, OverlayText and InsertText build what their steps say;
// - UrlEncode gives only safe characters and escapes, and decodes back.
// Only a mode or count outside 32 bits may raise an error (the overflow).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/request.h"
#include "text/shop_error.h"
#include "text/toolkit.h"

namespace bazaro {
namespace {

using fuzz::Show;

// Puts the separator only between parts, so an empty vector gives an empty string and a single
// part comes back unchanged.
std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The position of the n-th occurrence from the left without overlap.
size_t NthFromLeft(const std::string& text, const std::string& search, long long n) {
  size_t pos = 0;
  // Each match restarts the search just past the previous one, so matches never overlap; for
  // "aaaa", "aa" and n 2 the matches are at 0 and 2 and the result is 2, while n 3 gives npos.
  // Callers pass n of at least 1, since count starts at 1 and a smaller n would never equal it.
  for (long long count = 1;; ++count) {
    pos = text.find(search, pos);
    if (pos == std::string::npos || count == n) return pos;
    pos += search.size();
  }
}

std::string RemoveAllLiterally(std::string text, const std::string& search) {
  // Every pass searches the whole text again, so removals that join into a new occurrence are
  // removed too: "aabb" without "ab" becomes "ab" and then "". The search must be nonempty, since
  // an empty one is found at 0 on every pass.
  for (size_t pos; (pos = text.find(search)) != std::string::npos;) text.erase(pos, search.size());
  return text;
}

std::string ReplaceLeadingLiterally(std::string text, const std::string& search, const std::string& with) {
  size_t s = 0;
  for (;;) {
    // The scan resumes just past the inserted text, so copies of the search inside the replacement
    // are not replaced again.
    size_t pos = text.find(search, s);
    // Stops at the first occurrence that does not start exactly at s, npos included; for "xxa",
    // "x" and "y" the result is "yya".
    if (pos != s) return text;
    text.replace(pos, search.size(), with);
    s = pos + with.size();
  }
}

std::string Reversed(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

// The mode as the functions read it; nullopt when it raises the overflow.
struct ModeRead {
  // True only when the mode was read as a number; n and letter are then read in place of each
  // other.
  bool numeric = false;
  long long n = 0;
  char letter = 'A';
};
std::optional<ModeRead> ReadModeLiterally(const Arg& mode) {
  ModeRead m;
  if (mode.absent()) return m;
  if (std::optional<double> number = mode.AsNumber()) {
    // Rounds in the current rounding mode, and NaN fails both comparisons below, so it counts as
    // an overflow as well.
    double rounded = std::nearbyint(*number);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
    m.numeric = true;
    m.n = static_cast<long long>(rounded);
    return m;
  }
  // An empty or unknown mode text means 'A'; only the first character counts, so "lead" reads as
  // 'L' and "x" as 'A'.
  if (mode.text().empty()) return m;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(mode.text()[0])));
  if (c == 'A' || c == 'B' || c == 'L' || c == 'T') m.letter = c;
  return m;
}

std::string RemoveExpected(const std::string& text, const std::string& search, const ModeRead& m) {
  // With an empty search nothing is removed, whatever the mode.
  if (search.empty()) return text;
  if (m.numeric) {
    if (m.n == 0) return text;
    // A negative count counts from the end by reversing both texts: "abab" without "ab" at -1
    // searches "ba" in "baba", erases at 0 and gives "ab" back.
    const bool from_end = m.n < 0;
    std::string work = from_end ? Reversed(text) : text;
    std::string target = from_end ? Reversed(search) : search;
    size_t pos = NthFromLeft(work, target, from_end ? -m.n : m.n);
    if (pos != std::string::npos) work.erase(pos, search.size());
    return from_end ? Reversed(work) : work;
  }
  // Strips whole copies of s from the front until the text no longer starts with one, so "ababx"
  // loses both "ab".
  auto leading = [](std::string t, const std::string& s) {
    while (t.compare(0, s.size(), s) == 0) t.erase(0, s.size());
    return t;
  };
  // Trailing copies are stripped by reversing, stripping the front and reversing back.
  auto trailing = [&leading](const std::string& t, const std::string& s) {
    return Reversed(leading(Reversed(t), Reversed(s)));
  };
  switch (m.letter) {
    case 'L': return leading(text, search);
    case 'T': return trailing(text, search);
    case 'B': return trailing(leading(text, search), search);
    default: return RemoveAllLiterally(text, search);
  }
}

std::string ReplaceExpected(const std::string& text, const std::string& search, const std::string& with,
                            const ModeRead& m) {
  // An empty text or an empty search leaves the text as it is in every mode.
  if (text.empty() || search.empty()) return text;
  if (m.numeric) {
    if (m.n == 0) return text;
    const bool from_end = m.n < 0;
    std::string work = from_end ? Reversed(text) : text;
    size_t pos = NthFromLeft(work, from_end ? Reversed(search) : search, from_end ? -m.n : m.n);
    // The replacement is reversed as well, so that it reads forward once the text is reversed
    // back.
    if (pos != std::string::npos) work.replace(pos, search.size(), from_end ? Reversed(with) : with);
    return from_end ? Reversed(work) : work;
  }
  auto trailing = [&](const std::string& t) {
    return Reversed(ReplaceLeadingLiterally(Reversed(t), Reversed(search), Reversed(with)));
  };
  switch (m.letter) {
    case 'L': return ReplaceLeadingLiterally(text, search, with);
    case 'T': return trailing(text);
    case 'B': return trailing(ReplaceLeadingLiterally(text, search, with));
    default: {
      std::string out = text;
      size_t s = 0;
      for (size_t pos; (pos = out.find(search, s)) != std::string::npos;) {
        out.replace(pos, search.size(), with);
        // The scan continues after the inserted text, so "aa" with "a" replaced by "aa" gives
        // "aaaa" rather than looping.
        s = pos + with.size();
      }
      return out;
    }
  }
}

// A mode, count, position or width argument built from the input.
Arg MakeArg(uint8_t kind, const std::string& text) {
  // The kind's remainder by 5 picks absent, the whole text, a small integer, a tenth or the text's
  // first character.
  switch (kind % 5) {
    case 0: return Arg();
    case 1: return Arg(text);
    // The byte is read as signed before dividing, so kind 7 gives 1 and kind 252 (-4) gives 0.
    case 2: return Arg(static_cast<int>(static_cast<int8_t>(kind)) / 5);
    // Kind 3 gives 0.3 and kind 253 (-3) gives -0.3, so fractions that round either way are
    // reached.
    case 3: return Arg(static_cast<double>(static_cast<int8_t>(kind)) / 10.0);
    default: return Arg(text.empty() ? std::string() : std::string(1, text[0]));
  }
}

void CheckRemoveAndReplace(const std::string& text, const std::string& search, const std::string& with,
                           const Arg& mode) {
  std::optional<ModeRead> m = ReadModeLiterally(mode);
  std::string removed;
  try {
    removed = RemoveText(text, search, mode);
    // An empty search may return before the mode is read, so a mode beyond 32 bits need not raise
    // then.
    FUZZ_CHECK(m || search.empty(), "RemoveText accepted a mode beyond 32 bits");
  } catch (const ShopError& error) {
    // The only error allowed is the overflow, and only for a mode the literal reading rejects.
    FUZZ_CHECK(error.number() == kOverflow && !m, "RemoveText raised %d", error.number());
    return;
  }
  if (m) {
    std::string expected = RemoveExpected(text, search, *m);
    FUZZ_CHECK(removed == expected, "RemoveText(%s, %s, %s) = %s, expected %s", Show(text).c_str(),
               Show(search).c_str(), Show(mode.text()).c_str(), Show(removed).c_str(), Show(expected).c_str());
  }
  if (!search.empty() && m && !m->numeric && m->letter == 'A') {
    FUZZ_CHECK(removed.find(search) == std::string::npos, "occurrence left after RemoveText A");
  }
  std::string replaced;
  try {
    replaced = ReplaceText(text, search, with, mode);
  } catch (const ShopError& error) {
    // ReplaceText can still raise here when RemoveText returned early for an empty search.
    FUZZ_CHECK(error.number() == kOverflow && !m, "ReplaceText raised %d", error.number());
    return;
  }
  if (m) {
    std::string expected = ReplaceExpected(text, search, with, *m);
    FUZZ_CHECK(replaced == expected, "ReplaceText(%s, %s, %s, %s) = %s, expected %s", Show(text).c_str(),
               Show(search).c_str(), Show(with).c_str(), Show(mode.text()).c_str(), Show(replaced).c_str(),
               Show(expected).c_str());
    if (!m->numeric && m->letter == 'A' && !text.empty() && !search.empty()) {
      // Replacing every occurrence must equal splitting on the search and joining with the
      // replacement.
      FUZZ_CHECK(replaced == Join(SplitText(text, search), with), "ReplaceText A differs from split and join");
    }
  }
}

void CheckTokens(const std::string& text, const std::string& separator) {
  // An empty separator means one space, which is what the tokens must be joined with to give the
  // text back.
  const std::string sep = separator.empty() ? " " : separator;
  std::vector<std::string> tokens = SplitText(text, separator);
  // Even an empty text splits into one element.
  FUZZ_CHECK(!tokens.empty(), "SplitText gave no element");
  FUZZ_CHECK(Join(tokens, sep) == text, "tokens of %s joined differ", Show(text).c_str());
  const int32_t count = CountTokens(text, separator);
  // An empty text has no tokens to count, although it splits into one element.
  FUZZ_CHECK(count == (text.empty() ? 0 : static_cast<int32_t>(tokens.size())), "CountTokens %d for %zu tokens",
             count, tokens.size());
  // Tokens counted from the right come from splitting the reversed text; they differ when
  // separators overlap: "aaa" on "aa" splits into "" and "a" from the left, but token -1 is "".
  std::vector<std::string> from_end = SplitText(Reversed(text), Reversed(sep));
  const int32_t n = static_cast<int32_t>(tokens.size());
  // Goes one past each end and through zero, where the token must be empty.
  for (int32_t i = -n - 1; i <= n + 1; ++i) {
    std::string token = GetToken(text, separator, i);
    std::string expected;
    if (!text.empty() && i > 0 && i <= n) expected = tokens[static_cast<size_t>(i - 1)];
    if (!text.empty() && i < 0 && -i <= static_cast<int32_t>(from_end.size())) {
      expected = Reversed(from_end[static_cast<size_t>(-i - 1)]);
    }
    FUZZ_CHECK(token == expected, "GetToken(%s, %s, %d) = %s, expected %s", Show(text).c_str(),
               Show(separator).c_str(), i, Show(token).c_str(), Show(expected).c_str());
  }
}

char Fill(const Arg& fill) {
  // A missing or empty fill text means a space.
  if (!fill.text().empty()) return fill.text()[0];
  return ' ';
}

void CheckEdits(const std::string& text, const std::string& insert, uint8_t where, const Arg& count,
                const Arg& fill) {
  // DeleteChars at a position near the text.
  const int32_t position = static_cast<int32_t>(where % 64) - 2;
  std::string deleted;
  try {
    // The position runs from -2 to 61, so it falls before, inside and past the text.
    deleted = DeleteChars(text, position, count);
  } catch (const ShopError& error) {
    FUZZ_CHECK(error.number() == kOverflow, "DeleteChars raised %d", error.number());
    std::optional<double> n = count.AsNumber();
    // A raise is allowed only for a numeric count that rounds outside 32 bits.
    FUZZ_CHECK(n && !(std::nearbyint(*n) >= -2147483648.0 && std::nearbyint(*n) <= 2147483647.0),
               "DeleteChars raised for a count within 32 bits");
    // Marks that the call raised, so the comparison below is skipped.
    deleted = "\x01raised";
  }
  if (deleted != "\x01raised") {
    std::string expected = text;
    // A position outside 1 to the text's size leaves the text unchanged.
    if (!text.empty() && position >= 1 && static_cast<size_t>(position) <= text.size()) {
      const size_t start = static_cast<size_t>(position - 1);
      // Without a count, everything from the position onward goes.
      if (count.absent()) {
        expected = text.substr(0, start);
      } else if (std::optional<double> n = count.AsNumber()) {
        double whole = std::nearbyint(*n);
        // A count of zero or less deletes nothing, and a count reaching past the end deletes the
        // rest: "abcdef" at 2 with 2.4 gives "adef".
        if (whole > 0) expected = text.substr(0, start) + (start + whole < text.size() ? text.substr(start + static_cast<size_t>(whole)) : "");
      }
    }
    FUZZ_CHECK(deleted == expected, "DeleteChars(%s, %d) = %s, expected %s", Show(text).c_str(), position,
               Show(deleted).c_str(), Show(expected).c_str());
  }

  // OverlayText and InsertText with a small position or width.
  const Arg at = (where & 0x80) ? Arg(static_cast<int>(where & 0x3f) - 16) : Arg();
  // A number as the fill character is left to the unit tests.
  const Arg fill_arg = fill.text().empty() ? Arg() : fill;
  const char fill_char = Fill(fill_arg);
  std::string overlaid = OverlayText(text, insert, at, fill_arg);
  std::string expected = text;
  if (!insert.empty()) {
    // A negative position counts as its absolute value and 0 as 1; where 0x83 gives -13 and so
    // position 13.
    int p = at.absent() ? 1 : std::abs(static_cast<int>(where & 0x3f) - 16);
    if (p == 0) p = 1;
    const size_t start = static_cast<size_t>(p - 1);
    // Pads with the fill to reach the end of the overlay: "ab" with "xy" at 4 gives "ab xy".
    if (expected.size() < start + insert.size()) expected.resize(start + insert.size(), fill_char);
    expected.replace(start, insert.size(), insert);
  }
  FUZZ_CHECK(overlaid == expected, "OverlayText(%s, %s) = %s, expected %s", Show(text).c_str(),
             Show(insert).c_str(), Show(overlaid).c_str(), Show(expected).c_str());

  std::string inserted = InsertText(text, insert, at, fill_arg);
  expected = text;
  if (!insert.empty()) {
    // The width is how many characters come before the insert; a text shorter than that is padded,
    // so "abc" with width 5 and fill '.' gives "abc.." and then the insert.
    const size_t w = at.absent() ? 0 : static_cast<size_t>(std::abs(static_cast<int>(where & 0x3f) - 16));
    expected = text.substr(0, std::min(w, text.size()));
    if (text.size() < w) expected.append(w - text.size(), fill_char);
    expected += insert;
    if (w < text.size()) expected += text.substr(w);
  }
  FUZZ_CHECK(inserted == expected, "InsertText(%s, %s) = %s, expected %s", Show(text).c_str(),
             Show(insert).c_str(), Show(inserted).c_str(), Show(expected).c_str());

  // Any position or width at all: bounded work, never an error.
  overlaid = OverlayText(text, insert, count, fill);
  // No catch surrounds these calls, so any error from a count of any size ends the run as a
  // failure.
  inserted = InsertText(text, insert, count, fill);
  // The bounds only keep the size of the result finite, whatever the position or width.
  FUZZ_CHECK(overlaid.size() <= std::max(text.size(), size_t{1024000} + insert.size()), "OverlayText grew");
  FUZZ_CHECK(inserted.size() <= std::max(text.size(), size_t{500000}) + insert.size(), "InsertText grew");
}

void CheckUrlEncode(const std::string& text) {
  std::string encoded = UrlEncode(text);
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    // Anything other than letters, digits and these marks must have been escaped.
    const bool safe = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
                      c == '*' || c == '+' || c == '%';
    FUZZ_CHECK(safe, "UrlEncode left %s", Show(std::string(1, c)).c_str());
    if (c == '%') {
      // Each escape is a percent sign followed by two hexadecimal digits, neither of them
      // lowercase.
      FUZZ_CHECK(i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
                     std::isxdigit(static_cast<unsigned char>(encoded[i + 2])) &&
                     !std::islower(static_cast<unsigned char>(encoded[i + 1])) &&
                     !std::islower(static_cast<unsigned char>(encoded[i + 2])),
                 "bad escape in %s", Show(encoded).c_str());
    }
  }
  // Encoding must lose nothing: decoding gives the original bytes back.
  FUZZ_CHECK(UrlDecode(encoded) == text, "UrlEncode(%s) does not decode back", Show(text).c_str());
}

}  // namespace
}  // namespace bazaro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bazaro;
  fuzz::Input input(data, size);
  // The first three bytes pick the mode's kind, the edit position and the fill's kind.
  const uint8_t mode_kind = input.Byte();
  const uint8_t where = input.Byte();
  const uint8_t fill_kind = input.Byte();
  // Texts are separated by 0 bytes: text, search text, replacement, mode.
  const std::string text(input.Text('\0'));
  const std::string search(input.Text('\0'));
  const std::string with(input.Text('\0'));
  // The mode's text takes every byte after the third separated text.
  const std::string mode_text(input.Rest());
  const Arg mode = MakeArg(mode_kind, mode_text);

  FUZZ_CHECK(ReverseText(ReverseText(text)) == text, "ReverseText twice changed %s", Show(text).c_str());
  FUZZ_CHECK(ReverseText(text) == Reversed(text), "ReverseText(%s)", Show(text).c_str());
  CheckRemoveAndReplace(text, search, with, mode);
  // A second pass with no mode checks the default 'A' on the same texts.
  CheckRemoveAndReplace(text, search, with, Arg());
  // The search text also serves as the token separator.
  CheckTokens(text, search);
  // The search text serves as the insert and the mode as the count, and the fill is built from the
  // replacement text.
  CheckEdits(text, search, where, mode, MakeArg(fill_kind, with));
  CheckUrlEncode(text);
  return 0;
}
