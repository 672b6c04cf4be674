// The passes of record_skip.h written once over a "block reader" that
// classifies 64 bytes at a time. Each file that includes this header builds
// them for its own instruction set, so everything here stays private to
// that file (a wide build must never stand in for the portable one).
#ifndef BAZARO_SHOPDATA_RECORD_SKIP_IMPL_H_
#define BAZARO_SHOPDATA_RECORD_SKIP_IMPL_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "shopdata/record_skip.h"

namespace bazaro {
namespace {

constexpr size_t kBlock = 64;

// One bit per byte of a block.
struct BlockMasks {
  uint64_t quotes;
  uint64_t line_ends;
  uint64_t separators;  // commas and line ends
  uint64_t candidates;  // where the text's first two bytes stand
};

inline int LowestBit(uint64_t x) { return __builtin_ctzll(x); }
inline uint64_t BitsBelow(int n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The bytes of the block at `base`: in place while a byte follows it (the
// candidates look one byte ahead), else copied into zeros with the missing
// bytes masked off, so nothing past `size` is read.
struct BlockBytes {
  const char* bytes;
  uint64_t valid;
  char copy[2 * kBlock];
  BlockBytes(const char* data, size_t size, size_t base) {
    size_t n = size - base;
    if (n > kBlock) {
      bytes = data + base;
      valid = ~uint64_t{0};
    } else {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, data + base, n);
      bytes = copy;
      valid = BitsBelow(static_cast<int>(n));
    }
  }
};

template <class Reader>
PassResult PassLinesWith(const char* data, size_t size, size_t want) {
  PassResult result;
  Reader reader('\0', '\0', false);
  for (size_t base = 0; base < size && result.count < want; base += kBlock) {
    BlockBytes block(data, size, base);
    uint64_t ends = reader.LineEnds(block.bytes) & block.valid;
    size_t found = static_cast<size_t>(Reader::Count(ends));
    if (result.count + found < want) {
      result.count += found;
      if (ends) result.bytes = base + 64 - static_cast<size_t>(__builtin_clzll(ends));
      continue;
    }
    for (size_t k = result.count + 1; k < want; ++k) ends &= ends - 1;
    result.count = want;
    result.bytes = base + static_cast<size_t>(LowestBit(ends)) + 1;
  }
  return result;
}

// Where in the block, at or after the candidate bits, the text begins (or
// may begin: it runs past what is buffered); 64 when nowhere.
[[gnu::noinline]] inline int FirstOccurrence(uint64_t candidates, const char* data, size_t size, size_t base,
                                             std::string_view text) {
  while (candidates) {
    int bit = LowestBit(candidates);
    size_t at = base + static_cast<size_t>(bit);
    if (at + text.size() > size || std::memcmp(data + at, text.data(), text.size()) == 0) return bit;
    candidates &= candidates - 1;
  }
  return 64;
}

template <class Reader>
class RecordPass {
 public:
  RecordPass(const char* data, size_t size, std::string_view text, int field_count)
      : data_(data), size_(size), text_(text), per_record_(static_cast<size_t>(field_count)),
        reader_(text[0], text.size() > 1 ? text[1] : '\0', text.size() > 1) {}

  PassResult Run() {
    size_t base = 0;
    for (; base + kBlock < size_; base += kBlock) {
      if (!Block(data_ + base, ~uint64_t{0}, base)) return result_;
    }
    if (base < size_) {
      BlockBytes last(data_, size_, base);
      Block(last.bytes, last.valid, base);
    }
    return result_;
  }

 private:
  // Takes in one block; false once the pass has to stop.
  [[gnu::always_inline]] inline bool Block(const char* bytes, uint64_t valid, size_t base) {
    BlockMasks masks = reader_.Classify(bytes);
    uint64_t quotes = masks.quotes & valid;
    uint64_t separators = masks.separators & valid;

    uint64_t inside = Reader::PrefixXor(quotes) ^ inside_carry_;
    inside_carry_ = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
    // A quote opens an item only right after a separator; any other that
    // would open one leaves the rest to the item reader.
    uint64_t doubtful = quotes & inside & ~((separators << 1) | separator_carry_);
    separator_carry_ = separators >> 63;

    int stop = 64;  // records must end at or before this bit
    if (uint64_t candidates = masks.candidates & valid) {
      stop = FirstOccurrence(candidates, data_, size_, base, text_);
    }
    if (doubtful) stop = std::min(stop, LowestBit(doubtful));

    uint64_t item_ends = separators & ~inside;
    uint64_t counted = 0;
    uint64_t ends = masks.line_ends & valid & ~inside & BitsBelow(stop);
    while (ends) {
      int bit = LowestBit(ends);
      uint64_t through = BitsBelow(bit + 1);
      items_ += static_cast<size_t>(Reader::Count(item_ends & through & ~counted));
      counted = through;
      if (items_ == per_record_) {
        ++result_.count;
      } else {
        if (items_ % per_record_ != 0) return false;  // not a record boundary
        result_.count += items_ / per_record_;
      }
      result_.bytes = base + static_cast<size_t>(bit) + 1;
      items_ = 0;
      ends &= ends - 1;
    }
    if (stop < 64) return false;
    items_ += static_cast<size_t>(Reader::Count(item_ends & ~counted));
    return true;
  }

  const char* data_;
  size_t size_;
  std::string_view text_;
  size_t per_record_;
  Reader reader_;
  PassResult result_;
  uint64_t inside_carry_ = 0;     // all ones while a quote is open across blocks
  uint64_t separator_carry_ = 1;  // the byte in front was a comma or line end
  size_t items_ = 0;              // items ended since the last record boundary passed
};

template <class Reader>
PassResult PassRecordsWith(const char* data, size_t size, std::string_view text, int field_count) {
  if (text.empty() || field_count < 1) return {};
  return RecordPass<Reader>(data, size, text, field_count).Run();
}

}  // namespace
}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_RECORD_SKIP_IMPL_H_
