// The smallest CGI program: one header and an empty page, nothing read.
// What the server spends on it is the floor under every shop page.
#include <unistd.h>

int main() {
  static const char kPage[] =
      "Status: 200 OK\r\nContent-type: text/html\r\n\r\n<HTML><BODY></BODY></HTML>\r\n";
  return write(1, kPage, sizeof kPage - 1) == static_cast<ssize_t>(sizeof kPage - 1) ? 0 : 1;
}
