#include "text/toolkit.h"

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "text/letter_case.h"
#include "text/shop_error.h"

namespace bazaro {

// ---------------------------------------------------------------------------
// Arg

Arg::Arg(int number) : kind_(Kind::kNumber), number_(number) {}
Arg::Arg(long number) : kind_(Kind::kNumber), number_(static_cast<double>(number)) {}
Arg::Arg(long long number) : kind_(Kind::kNumber), number_(static_cast<double>(number)) {}
Arg::Arg(double number) : kind_(Kind::kNumber), number_(number) {}
Arg::Arg(const char* text) : kind_(Kind::kText), text_(text ? text : "") {}
Arg::Arg(std::string text) : kind_(Kind::kText), text_(std::move(text)) {}
Arg::Arg(std::string_view text) : kind_(Kind::kText), text_(text) {}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a text that is wholly a decimal number: blanks around it, an optional
// sign, digits with at most one "." among them (at least one digit). No
// exponent, no radix prefix. Independent of the locale.
std::optional<double> ParseWholeNumber(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string_view body = text.substr(begin, end - begin);

  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  size_t digits = 0;
  size_t points = 0;
  bool whole_part_nonzero = false;
  for (char c : body) {
    if (IsDigit(c)) {
      ++digits;
      if (points == 0 && c != '0') whole_part_nonzero = true;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;

  double value = 0;
  auto [ptr, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Too many digits for a double: huge when the whole part is not zero,
    // otherwise too small to matter.
    value = whole_part_nonzero ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// The nearest whole number, a half going to the even neighbour.
double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  double floor = std::floor(x);
  double diff = x - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// A value that reads as a number, rounded and held in 32 bits; outside that
// range it raises the overflow error.
int32_t ToInt32OrRaise(double value) {
  double rounded = RoundHalfEven(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) Raise(kOverflow);
  return static_cast<int32_t>(rounded);
}

// The magnitude of a value that reads as a number, rounded, when it is at
// most `limit`; empty otherwise (never an error).
std::optional<int64_t> BoundedMagnitude(const Arg& arg, int64_t limit) {
  std::optional<double> number = arg.AsNumber();
  if (!number) return std::nullopt;
  double magnitude = std::fabs(RoundHalfEven(*number));
  if (!(magnitude <= static_cast<double>(limit))) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

// A fill character argument: absent or empty means a blank, otherwise its
// first character (a number counts with the characters it is written with).
char FillChar(const Arg& fill) {
  if (!fill.text().empty()) return fill.text()[0];
  // An empty text does not read as a number, so this is a number argument.
  if (std::optional<double> number = fill.AsNumber()) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, *number);
    if (ec == std::errc() && ptr != buffer) return buffer[0];
  }
  return ' ';
}

// The mode of RemoveText and ReplaceText: a count of occurrences (non-zero
// from the left when positive, from the right when negative, 0 for none) or
// one of the letters A, L, T, B.
struct Mode {
  bool numeric = false;
  int32_t n = 0;
  char letter = 'A';
};

Mode ReadMode(const Arg& mode) {
  Mode result;
  if (mode.absent()) return result;
  if (std::optional<double> number = mode.AsNumber()) {
    result.numeric = true;
    result.n = ToInt32OrRaise(*number);
    return result;
  }
  if (mode.text().empty()) return result;
  char c = UpperLetter(mode.text()[0]);
  if (c == 'A' || c == 'B' || c == 'L' || c == 'T') result.letter = c;
  return result;
}

// The 0-based position of the n-th occurrence (n >= 1) of `search` in `text`,
// found from the left without overlap; npos when there are fewer.
size_t FindNth(std::string_view text, std::string_view search, int64_t n) {
  size_t pos = 0;
  for (int64_t count = 1;; ++count) {
    pos = text.find(search, pos);
    if (pos == std::string_view::npos || count == n) return pos;
    pos += search.size();
  }
}

// Mode "A" of RemoveText: removing the first occurrence over and over until
// none is left. Done in one pass: characters are copied one by one and an
// occurrence is cut out the moment the copy ends with it. The copied part
// never holds an occurrence, so the one completed first is always the first
// occurrence of the whole current text, exactly as the repeated search finds.
// A partial-match automaton remembers its state for every copied character,
// so cutting k characters restores the state without rescanning.
std::string RemoveAllRepeatedly(std::string_view text, std::string_view search) {
  const size_t k = search.size();
  // failure[i]: length of the longest proper border of search[0..i].
  std::vector<size_t> failure(k, 0);
  for (size_t i = 1, len = 0; i < k; ++i) {
    while (len > 0 && search[i] != search[len]) len = failure[len - 1];
    if (search[i] == search[len]) ++len;
    failure[i] = len;
  }

  std::string out;
  std::vector<size_t> state;  // matched length after each copied character
  out.reserve(text.size());
  state.reserve(text.size());
  size_t matched = 0;
  for (char c : text) {
    while (matched > 0 && c != search[matched]) matched = failure[matched - 1];
    if (c == search[matched]) ++matched;
    out.push_back(c);
    state.push_back(matched);
    if (matched == k) {
      out.resize(out.size() - k);
      state.resize(state.size() - k);
      matched = state.empty() ? 0 : state.back();
    }
  }
  return out;
}

// Mode "L" of RemoveText: drops the occurrences at the start of the text.
std::string_view RemoveLeading(std::string_view text, std::string_view search) {
  while (text.substr(0, search.size()) == search) text.remove_prefix(search.size());
  return text;
}

// Mode "L" of ReplaceText: each occurrence that begins the text or directly
// follows the previous one is replaced once.
std::string ReplaceLeading(std::string_view text, std::string_view search,
                           std::string_view replacement) {
  std::string out;
  while (text.substr(0, search.size()) == search) {
    out += replacement;
    text.remove_prefix(search.size());
  }
  out += text;
  return out;
}

}  // namespace

std::optional<double> Arg::AsNumber() const {
  switch (kind_) {
    case Kind::kNumber: return number_;
    case Kind::kText: return ParseWholeNumber(text_);
    case Kind::kAbsent: break;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The text functions

std::string ReverseText(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

int32_t CountTokens(std::string_view text, std::string_view separator) {
  if (text.empty()) return 0;
  if (separator.empty()) separator = " ";
  int64_t count = 1;
  for (size_t pos = text.find(separator); pos != std::string_view::npos;
       pos = text.find(separator, pos + separator.size())) {
    ++count;
  }
  return static_cast<int32_t>(count);
}

std::string DeleteChars(std::string_view text, int32_t position, const Arg& count) {
  if (text.empty() || position < 1 || static_cast<size_t>(position) > text.size()) {
    return std::string(text);
  }
  const size_t start = static_cast<size_t>(position) - 1;
  if (count.absent()) return std::string(text.substr(0, start));
  std::optional<double> number = count.AsNumber();
  if (!number) return std::string(text);
  int32_t n = ToInt32OrRaise(*number);
  if (n <= 0) return std::string(text);
  std::string out(text.substr(0, start));
  const size_t resume = start + static_cast<size_t>(n);
  if (resume < text.size()) out += text.substr(resume);
  return out;
}

std::string MakeTempFileName(const std::string& directory, const std::string& prefix) {
  // The name must stay in the given directory: a prefix holding a path
  // separator would put the file elsewhere, and a NUL would cut the name.
  if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos ||
      directory.find('\0') != std::string::npos) {
    return std::string();
  }
  std::string name = directory;
  if (!name.empty() && name.back() != '/') name += '/';
  name += prefix;
  name += "XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) return std::string();
  close(fd);
  return name;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  if (separator.empty()) separator = " ";
  std::vector<std::string> tokens;
  size_t start = 0;
  for (size_t pos = text.find(separator); pos != std::string_view::npos;
       pos = text.find(separator, start)) {
    tokens.emplace_back(text.substr(start, pos - start));
    start = pos + separator.size();
  }
  tokens.emplace_back(text.substr(start));
  return tokens;
}

std::string GetToken(std::string_view text, std::string_view separator, int32_t n) {
  if (n == 0 || text.empty()) return std::string();
  if (separator.empty()) separator = " ";
  int64_t wanted = n;
  std::string reversed_text;
  std::string reversed_separator;
  if (n < 0) {
    reversed_text = ReverseText(text);
    reversed_separator = ReverseText(separator);
    text = reversed_text;
    separator = reversed_separator;
    wanted = -wanted;
  }
  // Walk the tokens from the left; token number `wanted` begins behind the
  // (wanted - 1)-th separator.
  size_t start = 0;
  if (wanted > 1) {
    size_t pos = FindNth(text, separator, wanted - 1);
    if (pos == std::string_view::npos) return std::string();
    start = pos + separator.size();
  }
  size_t end = text.find(separator, start);
  std::string token(text.substr(start, end == std::string_view::npos ? end : end - start));
  return n < 0 ? ReverseText(token) : token;
}

std::string OverlayText(std::string_view text, std::string_view insert, const Arg& position,
                        const Arg& fill) {
  if (insert.empty()) return std::string(text);
  int64_t p = 1;
  if (std::optional<int64_t> magnitude = BoundedMagnitude(position, 1024000)) {
    if (*magnitude != 0) p = *magnitude;
  }
  const size_t start = static_cast<size_t>(p - 1);
  std::string out(text);
  if (out.size() < start + insert.size()) out.resize(start + insert.size(), FillChar(fill));
  out.replace(start, insert.size(), insert);
  return out;
}

std::string InsertText(std::string_view text, std::string_view insert, const Arg& width,
                       const Arg& fill) {
  if (insert.empty()) return std::string(text);
  const size_t w = static_cast<size_t>(BoundedMagnitude(width, 500000).value_or(0));
  std::string out(text.substr(0, w));
  if (text.size() < w) out.append(w - text.size(), FillChar(fill));
  out += insert;
  if (w < text.size()) out += text.substr(w);
  return out;
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) ||
                      c == '.' || c == '-' || c == '_' || c == '*';
    if (safe) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      const unsigned char code = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[code >> 4];
      out += kHex[code & 0x0F];
    }
  }
  return out;
}

std::string RemoveText(std::string_view text, std::string_view search, const Arg& mode) {
  if (search.empty()) return std::string(text);
  const Mode m = ReadMode(mode);
  const size_t k = search.size();

  if (m.numeric) {
    if (m.n == 0) return std::string(text);
    const bool from_end = m.n < 0;
    std::string work = from_end ? ReverseText(text) : std::string(text);
    std::string target = from_end ? ReverseText(search) : std::string(search);
    const int64_t n = from_end ? -static_cast<int64_t>(m.n) : m.n;
    const size_t pos = FindNth(work, target, n);
    if (pos != std::string::npos) work.erase(pos, k);
    return from_end ? ReverseText(work) : work;
  }

  switch (m.letter) {
    case 'L': return std::string(RemoveLeading(text, search));
    case 'T': {
      // Reversing both texts makes the trailing occurrences leading ones.
      std::string reversed = ReverseText(text);
      return ReverseText(RemoveLeading(reversed, ReverseText(search)));
    }
    case 'B': {
      std::string reversed = ReverseText(RemoveLeading(text, search));
      return ReverseText(RemoveLeading(reversed, ReverseText(search)));
    }
    default: return RemoveAllRepeatedly(text, search);
  }
}

std::string ReplaceText(std::string_view text, std::string_view search, std::string_view replacement,
                        const Arg& mode) {
  if (text.empty() || search.empty()) return std::string(text);
  const Mode m = ReadMode(mode);
  const size_t k = search.size();

  if (m.numeric) {
    if (m.n == 0) return std::string(text);
    const bool from_end = m.n < 0;
    std::string work = from_end ? ReverseText(text) : std::string(text);
    std::string target = from_end ? ReverseText(search) : std::string(search);
    std::string with = from_end ? ReverseText(replacement) : std::string(replacement);
    const int64_t n = from_end ? -static_cast<int64_t>(m.n) : m.n;
    const size_t pos = FindNth(work, target, n);
    if (pos != std::string::npos) work.replace(pos, k, with);
    return from_end ? ReverseText(work) : work;
  }

  // Trailing occurrences are the leading ones of the reversed texts.
  auto replace_trailing = [&](std::string_view source) {
    return ReverseText(
        ReplaceLeading(ReverseText(source), ReverseText(search), ReverseText(replacement)));
  };

  switch (m.letter) {
    case 'L': return ReplaceLeading(text, search, replacement);
    case 'T': return replace_trailing(text);
    case 'B': return replace_trailing(ReplaceLeading(text, search, replacement));
    default: {
      // Each search resumes just behind the inserted replacement, that is,
      // behind the occurrence in the original text: replaced text is never
      // searched again.
      std::string out;
      out.reserve(text.size());
      size_t start = 0;
      for (size_t pos = text.find(search); pos != std::string_view::npos;
           pos = text.find(search, start)) {
        out += text.substr(start, pos - start);
        out += replacement;
        start = pos + k;
      }
      out += text.substr(start);
      return out;
    }
  }
}

}  // namespace bazaro
