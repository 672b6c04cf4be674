// Letter case of the shop's texts. The names of files, form fields and CGI
// variables are ASCII: UpperLetter, LowerLetter, UpperCase(text) and
// EqualIgnoringCase touch only A-Z and a-z. What people write (search texts,
// catalog fields, a state) is upper-cased in the shop's charset with
// UpperCase(text, charset).
#ifndef BAZARO_TEXT_LETTER_CASE_H_
#define BAZARO_TEXT_LETTER_CASE_H_

#include <optional>
#include <string>
#include <string_view>

namespace bazaro {

inline char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with every letter a-z made upper case.
inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperLetter(c);
  return upper;
}

// Whether the texts are equal when letter case is ignored.
inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerLetter(a[i]) != LowerLetter(b[i])) return false;
  }
  return true;
}

// How the shop's texts are written. Windows-1252 (one byte a character) is
// what a browser assumes for a page that names no charset.
enum class Charset {
  kWindows1252,
  kUtf8,
};

// The charset's name as a page header gives it: "windows-1252", "utf-8".
std::string_view CharsetName(Charset charset);
// The charset of that name, letter case ignored; nothing for another name.
std::optional<Charset> CharsetNamed(std::string_view name);

// The text with every lower-case letter of the charset made upper case.
// Windows-1252: a-z, the accented letters (é becomes É, ÿ becomes Ÿ), š, œ
// and ž; letters without an upper case in the code page (ß, µ, ƒ) stay.
// UTF-8: Unicode's simple case mapping, one character for one (ß stays).
// Bytes that are no well-formed UTF-8 stay as they are.
std::string UpperCase(std::string_view text, Charset charset);

// The number of characters of the text: its bytes in Windows-1252; in
// UTF-8 its bytes but for continuation bytes (10xxxxxx), so that each
// stray byte of a malformed sequence counts as one.
size_t CharacterCount(std::string_view text, Charset charset);

// Whether the text is well formed in the charset: always for Windows-1252;
// for UTF-8, no stray, cut-off, overlong or surrogate sequence.
bool IsWellFormed(std::string_view text, Charset charset);

}  // namespace bazaro

#endif  // BAZARO_TEXT_LETTER_CASE_H_
