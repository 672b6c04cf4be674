/*
 * Serves CgiExchange from POSIX descriptors and the process environment; the page and the log line
 * both go through WriteOut, which loops over short writes.
 */
#include "runtime/exchange.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace bazaro {

namespace {

// Finishes a short write to a pipe; a failure ends the writing.
void WriteOut(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A failed or zero-byte write drops the rest of the bytes.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

const char* CgiExchange::Variable(const char* name) { return std::getenv(name); }

size_t CgiExchange::ReadBody(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(input_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    // End of input and failures both read as 0.
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
}

void CgiExchange::SendOut(std::string_view bytes) { WriteOut(output_, bytes); }

void CgiExchange::SendErrorLog(std::string_view line) { WriteOut(error_log_, line); }

}  // namespace bazaro
