/*
 * Gives the fuzz targets a per-process scratch file and a printable form of bytes for failure
 * messages. WriteScratch truncates and rewrites the file at ScratchPath, aborting through
 * FUZZ_CHECK if opening or writing fails.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

namespace bazaro::fuzz {

const std::string& ScratchPath() {
  static const std::string path = [] {
    // The path is fixed on first call; the process id keeps parallel fuzzing processes apart.
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/shopfuzz." + std::to_string(getpid());
  }();
  return path;
}

void WriteScratch(std::string_view bytes) {
  int fd = open(ScratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0, "cannot open %s", ScratchPath().c_str());
  // write may take fewer bytes than asked, so the loop resumes after them.
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    FUZZ_CHECK(n > 0, "cannot write %s", ScratchPath().c_str());
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  close(fd);
}

std::string Show(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes.substr(0, 400)) {
    // Backslash is escaped too, so "\x" always starts an escape; byte 0x0a shows as "\x0a".
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (bytes.size() > 400) out += "...";
  return out;
}

}  // namespace bazaro::fuzz
