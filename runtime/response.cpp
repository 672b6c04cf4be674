#include "runtime/response.h"

#include <unistd.h>

#include <cerrno>

namespace bazaro {

namespace {

std::string page_colour = "#FFFFFF";
std::string charset_name;  // named in the header when not empty
std::string page_head;     // the owner's bytes after the title
std::string page;  // what the run has written so far

// Finishes a short write to a pipe; a failure ends the writing.
void WriteOut(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void SetPageColour(std::string_view colour) { page_colour = colour; }

void SetPageCharsetName(std::string_view name) { charset_name = name; }

void SetPageHead(std::string head) { page_head = std::move(head); }

void SendRaw(std::string_view text) { page.append(text); }

void SendLine(std::string& line) {
  line += "\r\n";
  page += line;
}

void SendLine(std::string_view line) {
  page.append(line);
  page += "\r\n";
}

void SendHeader(std::string_view title, std::string_view status) {
  SendLine("Status: " + std::string(status));
  if (charset_name.empty()) {
    SendLine(std::string_view("Content-type: text/html\r\n"));
  } else {
    SendLine("Content-type: text/html; charset=" + charset_name + "\r\n");
  }
  SendLine("<HTML><HEAD><TITLE>" + std::string(title) + "</TITLE>" + page_head + "</HEAD>");
  SendLine("<BODY bgcolor=\"" + page_colour + "\">");
}

void SendFooter() { SendLine(std::string_view("</BODY></HTML>")); }

void DiscardPage() { std::string().swap(page); }

void SendPage() {
  WriteOut(STDOUT_FILENO, page);
  page.clear();
}

void SendErrorLogLine(std::string_view line) { WriteOut(STDERR_FILENO, line); }

}  // namespace bazaro
