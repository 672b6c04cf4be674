// The string toolkit: text functions every program carries. Texts are 8-bit,
// one byte per character; positions are 1-based; searches compare exactly.
// No function changes its caller's texts.
#ifndef BAZARO_TEXT_TOOLKIT_H_
#define BAZARO_TEXT_TOOLKIT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bazaro {

// An optional argument that may hold a number or a text (a mode, a count,
// a position, a width or a fill character). Default-constructed it is absent.
class Arg {
 public:
  Arg() = default;
  Arg(int number);
  Arg(long number);
  Arg(long long number);
  Arg(double number);
  Arg(const char* text);
  Arg(std::string text);
  Arg(std::string_view text);

  bool absent() const { return kind_ == Kind::kAbsent; }
  // The number it reads as: a number, or a text that reads wholly as a
  // decimal number with blanks around it allowed. Empty when it does not.
  std::optional<double> AsNumber() const;
  // The text it holds (empty for a number or an absent argument).
  const std::string& text() const { return text_; }

 private:
  enum class Kind { kAbsent, kNumber, kText };
  Kind kind_ = Kind::kAbsent;
  double number_ = 0;
  std::string text_;
};

std::string ReverseText(std::string_view text);
int32_t CountTokens(std::string_view text, std::string_view separator);
std::string DeleteChars(std::string_view text, int32_t position, const Arg& count = {});
// Creates a new empty file with a unique name beginning with `prefix` in
// `directory` and returns its full name; empty text when none can be made.
std::string MakeTempFileName(const std::string& directory, const std::string& prefix);
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
std::string GetToken(std::string_view text, std::string_view separator, int32_t n);
std::string OverlayText(std::string_view text, std::string_view insert, const Arg& position = {},
                        const Arg& fill = {});
std::string InsertText(std::string_view text, std::string_view insert, const Arg& width = {},
                       const Arg& fill = {});
std::string UrlEncode(std::string_view text);
std::string RemoveText(std::string_view text, std::string_view search, const Arg& mode = {});
std::string ReplaceText(std::string_view text, std::string_view search, std::string_view replacement,
                        const Arg& mode = {});

}  // namespace bazaro

#endif  // BAZARO_TEXT_TOOLKIT_H_
