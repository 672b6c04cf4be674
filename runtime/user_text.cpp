/*
 * Turns the four markup characters into HTML entities, copying each run of other bytes with a
 * single append.
 */
#include "runtime/user_text.h"

#include <cstring>

namespace bazaro {

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      // Any other byte only lengthens the current run, which is copied out at the next entity or
      // after the loop.
      default: continue;
    }
    out.append(text.data() + start, i - start);
    out.append(entity);
    // The run restarts just past the replaced character.
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}

}  // namespace bazaro
