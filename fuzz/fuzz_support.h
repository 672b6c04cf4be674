// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer then keeps the input), an input cursor that hands out bytes and
// texts, and a scratch file for the targets that read files.
#ifndef BAZARO_FUZZ_FUZZ_SUPPORT_H_
#define BAZARO_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition, ...)                                            \
  do {                                                                        \
    if (!(condition)) {                                                       \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                               \
      std::fprintf(stderr, __VA_ARGS__);                                      \
      std::fprintf(stderr, "\n");                                             \
      std::abort();                                                           \
    }                                                                         \
  } while (0)

namespace bazaro::fuzz {

// Hands out the input from the front: single bytes, then texts that end at
// a separator byte; whatever is left is the last text. Past the end, zeros
// and empty texts.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  uint8_t Byte() {
    if (rest_.empty()) return 0;
    uint8_t b = static_cast<uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }
  // The bytes up to the next `separator` (not included), or all that is left.
  std::string_view Text(char separator) {
    size_t end = rest_.find(separator);
    std::string_view text = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return text;
  }
  std::string_view Rest() {
    std::string_view text = rest_;
    rest_ = {};
    return text;
  }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// A file of this process in memory-backed storage, rewritten per input.
const std::string& ScratchPath();
void WriteScratch(std::string_view bytes);

// A short printable rendering of bytes for failure messages.
std::string Show(std::string_view bytes);

}  // namespace bazaro::fuzz

#endif  // BAZARO_FUZZ_FUZZ_SUPPORT_H_
