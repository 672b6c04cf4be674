#include "runtime/response.h"

#include <unistd.h>

#include <cerrno>

namespace bazaro {

namespace {

std::string page_colour = "#FFFFFF";

// One write call for the whole text. A short write to a pipe is finished, a
// failure is ignored: the web server reads only what arrives.
void WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(OutputHandle(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

int OutputHandle() { return STDOUT_FILENO; }

void SetPageColour(std::string_view colour) { page_colour = colour; }

void SendRaw(std::string_view text) { WriteOut(text); }

void SendLine(std::string& line) {
  line += "\r\n";
  WriteOut(line);
}

void SendLine(std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 2);
  buffer.append(line);
  buffer += "\r\n";
  WriteOut(buffer);
}

void SendHeader(std::string_view title, std::string_view status) {
  SendLine("Status: " + std::string(status));
  SendLine(std::string_view("Content-type: text/html\r\n"));
  SendLine("<HTML><HEAD><TITLE>" + std::string(title) + "</TITLE></HEAD>");
  SendLine("<BODY bgcolor=\"" + page_colour + "\">");
}

void SendFooter() { SendLine(std::string_view("</BODY></HTML>")); }

}  // namespace bazaro
