/*
 * Gathers page lines in memory and builds the CGI header and the page's opening tags from the
 * status, charset, head and colour.
 */
#include "runtime/response.h"

namespace bazaro {

void Page::SendLine(std::string_view line) {
  bytes_.append(line);
  bytes_ += "\r\n";
}

void Page::SendHeader(std::string_view title, std::string_view status) {
  SendLine("Status: " + std::string(status));
  if (charset_name_.empty()) {
    // This extra CR LF, on top of the one SendLine adds, makes the blank line that ends the CGI
    // header.
    SendLine("Content-type: text/html\r\n");
  } else {
    SendLine("Content-type: text/html; charset=" + charset_name_ + "\r\n");
  }
  SendLine("<HTML><HEAD><TITLE>" + std::string(title) + "</TITLE>" + head_ + "</HEAD>");
  SendLine("<BODY bgcolor=\"" + colour_ + "\">");
}

}  // namespace bazaro
