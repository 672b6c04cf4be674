/*
 * Supplies the portable block reader for the shared passes and picks, call by call, between those
 * passes and the AVX2 ones. The reader marks quotes, line ends, separators and search-text
 * candidates in a 64-byte block: with SSE2 compares where the compiler targets SSE2, and byte by
 * byte otherwise. The passes then work on those bit masks alone. The wide passes are reached only
 * when SHOP_WIDE_RECORD_SKIP is defined and the processor check succeeds.
 */
#include "shopdata/record_skip.h"

#include "shopdata/record_skip_impl.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bazaro {

namespace {

// Bits set in x, without the library call that the portable build would
// make for the builtin.
int CountBits(uint64_t x) {
  // Counts in place. First each pair of bits holds its own count, then each four bits, then each
  // byte; the multiply sums the eight byte counts into the top byte, which the shift by 56 reads.
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// Bit i set when an odd number of bits 0..i are set: inside a quote.
uint64_t ShiftPrefixXor(uint64_t x) {
  // Each step doubles the span already folded, so after six steps bit i holds the XOR of bits
  // 0..i. Quotes at bits 2 and 5 give bits 2, 3 and 4: an opening quote counts as inside, a
  // closing one does not.
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

#if defined(__SSE2__)
// Four 16-byte compares per test.
class PortableReader {
 public:
  PortableReader(char first, char second, bool two)
      : quote_(_mm_set1_epi8('"')), comma_(_mm_set1_epi8(',')), line_end_(_mm_set1_epi8('\n')),
        first_(_mm_set1_epi8(first)), second_(_mm_set1_epi8(second)), two_(two) {}

  BlockMasks Classify(const char* p) const {
    BlockMasks masks{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      // Slice k covers bytes 16k to 16k+15. Its 16 mask bits are shifted up by 16k, so bit i of
      // each mask stands for byte i of the block.
      __m128i bytes = Load(p + 16 * k);
      __m128i ends = _mm_cmpeq_epi8(bytes, line_end_);
      __m128i candidates = _mm_cmpeq_epi8(bytes, first_);
      // The second byte is compared one byte further on, so the last slice reads byte 64; a
      // readable byte must follow the block.
      if (two_) candidates = _mm_and_si128(candidates, _mm_cmpeq_epi8(Load(p + 16 * k + 1), second_));
      int shift = 16 * k;
      masks.quotes |= Bits(_mm_cmpeq_epi8(bytes, quote_)) << shift;
      masks.line_ends |= Bits(ends) << shift;
      masks.separators |= Bits(_mm_or_si128(ends, _mm_cmpeq_epi8(bytes, comma_))) << shift;
      masks.candidates |= Bits(candidates) << shift;
    }
    return masks;
  }
  uint64_t LineEnds(const char* p) const {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) mask |= Bits(_mm_cmpeq_epi8(Load(p + 16 * k), line_end_)) << (16 * k);
    return mask;
  }
  static uint64_t PrefixXor(uint64_t x) { return ShiftPrefixXor(x); }
  static int Count(uint64_t x) { return CountBits(x); }

 private:
  static __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static uint64_t Bits(__m128i m) { return static_cast<uint16_t>(_mm_movemask_epi8(m)); }

  __m128i quote_, comma_, line_end_, first_, second_;
  bool two_;
};
#else
// One byte at a time, where there is no vector unit to lean on.
class PortableReader {
 public:
  PortableReader(char first, char second, bool two) : first_(first), second_(second), two_(two) {}

  BlockMasks Classify(const char* p) const {
    BlockMasks masks{0, 0, 0, 0};
    for (size_t i = 0; i < kBlock; ++i) {
      uint64_t bit = uint64_t{1} << i;
      char c = p[i];
      if (c == '"') masks.quotes |= bit;
      if (c == '\n') masks.line_ends |= bit;
      if (c == '\n' || c == ',') masks.separators |= bit;
      // For the last byte, p[i + 1] is byte 64, the same look-ahead the vector build makes.
      if (c == first_ && (!two_ || p[i + 1] == second_)) masks.candidates |= bit;
    }
    return masks;
  }
  uint64_t LineEnds(const char* p) const {
    uint64_t mask = 0;
    for (size_t i = 0; i < kBlock; ++i) mask |= static_cast<uint64_t>(p[i] == '\n') << i;
    return mask;
  }
  static uint64_t PrefixXor(uint64_t x) { return ShiftPrefixXor(x); }
  static int Count(uint64_t x) { return CountBits(x); }

 private:
  char first_, second_;
  bool two_;
};
#endif

#if defined(SHOP_WIDE_RECORD_SKIP)
// The wide build runs where the processor has AVX2 (and with it the bit
// instructions the passes use).
bool UseWide() {
  // A function-local static, so the processor is asked once, on the first call. Lacking any one of
  // the four features sends every call to the portable passes.
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("bmi");
  return wide;
}
#endif

}  // namespace

namespace record_skip {

PassResult PortablePassLines(const char* data, size_t size, size_t want) {
  return PassLinesWith<PortableReader>(data, size, want);
}

PassResult PortablePassRecords(const char* data, size_t size, std::string_view text, int field_count) {
  return PassRecordsWith<PortableReader>(data, size, text, field_count);
}

// Lets a caller learn whether the wide passes may be called directly, as the test does before
// comparing the builds.
bool HaveWide() {
#if defined(SHOP_WIDE_RECORD_SKIP)
  return UseWide();
#else
  return false;
#endif
}

}  // namespace record_skip

PassResult PassLines(const char* data, size_t size, size_t want) {
#if defined(SHOP_WIDE_RECORD_SKIP)
  if (UseWide()) return record_skip::WidePassLines(data, size, want);
#endif
  return record_skip::PortablePassLines(data, size, want);
}

PassResult PassRecordsWithout(const char* data, size_t size, std::string_view text, int field_count) {
#if defined(SHOP_WIDE_RECORD_SKIP)
  if (UseWide()) return record_skip::WidePassRecords(data, size, text, field_count);
#endif
  return record_skip::PortablePassRecords(data, size, text, field_count);
}

}  // namespace bazaro
