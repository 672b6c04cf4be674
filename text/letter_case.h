// Letter case of the shop's 8-bit texts: only A-Z and a-z have a case.
#ifndef BAZARO_TEXT_LETTER_CASE_H_
#define BAZARO_TEXT_LETTER_CASE_H_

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

}  // namespace bazaro

#endif  // BAZARO_TEXT_LETTER_CASE_H_
