// UserText: text that came from outside the shop's own files (form values,
// CGI variables, what customers wrote into carts and orders). Putting it into
// a page line escapes it, so markup typed by a caller never reaches a page as
// markup; `text()` gives the raw value for data work.
#ifndef BAZARO_RUNTIME_USER_TEXT_H_
#define BAZARO_RUNTIME_USER_TEXT_H_

#include <string>
#include <string_view>

namespace bazaro {

class UserText {
 public:
  UserText() = default;
  explicit UserText(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }

 private:
  std::string text_;
};

// & < > " become &amp; &lt; &gt; &quot;; every other byte stays as it is.
std::string HtmlEscape(std::string_view text);
void AppendHtmlEscaped(std::string& out, std::string_view text);

inline std::string operator+(std::string line, const UserText& value) {
  AppendHtmlEscaped(line, value.text());
  return line;
}
inline std::string operator+(const char* line, const UserText& value) {
  return std::string(line) + value;
}
inline std::string operator+(const UserText& value, std::string_view rest) {
  std::string line = HtmlEscape(value.text());
  line += rest;
  return line;
}

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_USER_TEXT_H_
