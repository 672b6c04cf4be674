#include "shopdata/record_skip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bazaro {

namespace {

// The bytes are looked at 64 at a time; each test gives one bit per byte.
constexpr size_t kBlock = 64;

#if defined(__SSE2__)
struct Block {
  __m128i part[4];
  explicit Block(const char* p) {
    for (int k = 0; k < 4; ++k) part[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  }
  uint64_t Equal(char c) const {
    __m128i needle = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      uint64_t bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(part[k], needle)));
      mask |= bits << (16 * k);
    }
    return mask;
  }
};
#else
struct Block {
  const char* p;
  explicit Block(const char* bytes) : p(bytes) {}
  uint64_t Equal(char c) const {
    uint64_t mask = 0;
    for (size_t i = 0; i < kBlock; ++i) mask |= static_cast<uint64_t>(p[i] == c) << i;
    return mask;
  }
};
#endif

// Bit i set when an odd number of bits 0..i are set: inside a quote.
uint64_t PrefixXor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

int LowestBit(uint64_t x) { return __builtin_ctzll(x); }
int BitCount(uint64_t x) { return __builtin_popcountll(x); }
// Bits 0 to n - 1.
uint64_t BitsBelow(int n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The block at `base`; a short last block is copied into zeros and its
// missing bytes masked off, so nothing past `size` is read.
struct BlockAt {
  const char* bytes;
  uint64_t valid;
  char copy[kBlock];
  BlockAt(const char* data, size_t size, size_t base) {
    size_t n = size - base;
    if (n >= kBlock) {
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

}  // namespace

PassResult PassLines(const char* data, size_t size, size_t want) {
  PassResult result;
  for (size_t base = 0; base < size && result.count < want; base += kBlock) {
    BlockAt at(data, size, base);
    uint64_t ends = Block(at.bytes).Equal('\n') & at.valid;
    size_t found = static_cast<size_t>(BitCount(ends));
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

PassResult PassRecordsWithout(const char* data, size_t size, std::string_view text, int field_count) {
  PassResult result;
  if (text.empty() || field_count < 1) return result;
  const size_t items_per_record = static_cast<size_t>(field_count);
  const char first = text[0];
  const char second = text.size() > 1 ? text[1] : 0;

  uint64_t inside_carry = 0;    // all ones while a quote is open across blocks
  uint64_t separator_carry = 1;  // the byte in front was a comma or line end
  size_t items = 0;              // items ended since the last record boundary passed

  for (size_t base = 0; base < size; base += kBlock) {
    BlockAt at(data, size, base);
    Block block(at.bytes);
    uint64_t quotes = block.Equal('"') & at.valid;
    uint64_t line_ends = block.Equal('\n') & at.valid;
    uint64_t separators = (block.Equal(',') & at.valid) | line_ends;

    uint64_t inside = PrefixXor(quotes) ^ inside_carry;
    inside_carry = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
    uint64_t opening = quotes & inside;
    uint64_t after_separator = (separators << 1) | separator_carry;
    separator_carry = separators >> 63;
    uint64_t doubtful = opening & ~after_separator;
    uint64_t item_ends = separators & ~inside;
    uint64_t record_line_ends = line_ends & ~inside;

    // Where the text may begin: its first byte, followed by its second.
    uint64_t candidates = block.Equal(first) & at.valid;
    if (text.size() > 1) {
      uint64_t next_matches = base + kBlock < size && data[base + kBlock] == second;
      candidates &= (block.Equal(second) >> 1) | (next_matches << 63);
    }
    int stop = 64;  // records must end at or before this bit
    while (candidates) {
      int bit = LowestBit(candidates);
      size_t at_text = base + static_cast<size_t>(bit);
      if (at_text + text.size() > size || std::memcmp(data + at_text, text.data(), text.size()) == 0) {
        stop = bit;  // found, or cannot be ruled out from what is here
        break;
      }
      candidates &= candidates - 1;
    }
    if (doubtful) stop = std::min(stop, LowestBit(doubtful));

    uint64_t counted = 0;
    uint64_t ends = record_line_ends & BitsBelow(stop);
    while (ends) {
      int bit = LowestBit(ends);
      uint64_t through = BitsBelow(bit + 1);
      items += static_cast<size_t>(BitCount(item_ends & through & ~counted));
      counted = through;
      if (items % items_per_record != 0) return result;
      result.count += items / items_per_record;
      result.bytes = base + static_cast<size_t>(bit) + 1;
      items = 0;
      ends &= ends - 1;
    }
    if (stop < 64) return result;
    items += static_cast<size_t>(BitCount(item_ends & ~counted));
  }
  return result;
}

}  // namespace bazaro
