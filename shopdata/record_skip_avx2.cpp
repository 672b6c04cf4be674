// The passes of record_skip.h for processors with AVX2: two 32-byte compares
// per test, and the carry-less multiply for the quote state. Built with
// those instructions enabled; called only where the processor has them.
#include <immintrin.h>

#include "shopdata/record_skip.h"
#include "shopdata/record_skip_impl.h"

namespace bazaro {

namespace {

// The 64-byte block is taken as two 32-byte halves, low for bytes 0 to 31 and high for bytes 32 to
// 63. It gives the same masks as the portable reader, so the templates of record_skip_impl.h build
// the passes over either one.
class WideReader {
 public:
  WideReader(char first, char second, bool two)
      : quote_(_mm256_set1_epi8('"')), comma_(_mm256_set1_epi8(',')), line_end_(_mm256_set1_epi8('\n')),
        first_(_mm256_set1_epi8(first)), second_(_mm256_set1_epi8(second)), two_(two) {}

  BlockMasks Classify(const char* p) const {
    __m256i low = Load(p);
    __m256i high = Load(p + 32);
    __m256i low_ends = _mm256_cmpeq_epi8(low, line_end_);
    __m256i high_ends = _mm256_cmpeq_epi8(high, line_end_);
    __m256i low_candidates = _mm256_cmpeq_epi8(low, first_);
    __m256i high_candidates = _mm256_cmpeq_epi8(high, first_);
    if (two_) {
      // Load(p + 33) reaches byte 64, one past the block, which the callers keep readable.
      low_candidates = _mm256_and_si256(low_candidates, _mm256_cmpeq_epi8(Load(p + 1), second_));
      high_candidates = _mm256_and_si256(high_candidates, _mm256_cmpeq_epi8(Load(p + 33), second_));
    }
    BlockMasks masks;
    masks.quotes = Bits(_mm256_cmpeq_epi8(low, quote_), _mm256_cmpeq_epi8(high, quote_));
    masks.line_ends = Bits(low_ends, high_ends);
    masks.separators = Bits(_mm256_or_si256(low_ends, _mm256_cmpeq_epi8(low, comma_)),
                            _mm256_or_si256(high_ends, _mm256_cmpeq_epi8(high, comma_)));
    masks.candidates = Bits(low_candidates, high_candidates);
    return masks;
  }
  uint64_t LineEnds(const char* p) const {
    return Bits(_mm256_cmpeq_epi8(Load(p), line_end_), _mm256_cmpeq_epi8(Load(p + 32), line_end_));
  }
  static uint64_t PrefixXor(uint64_t x) {
    // Carry-less multiply by all ones: bit i of the low 64 product bits is the XOR of bits 0..i of
    // x. This is the prefix XOR that ShiftPrefixXor builds by shifts; selector 0 takes the low
    // halves of both operands.
    __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), all, 0)));
  }
  static int Count(uint64_t x) { return __builtin_popcountll(x); }

 private:
  static __m256i Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static uint64_t Bits(__m256i low, __m256i high) {
    // The low mask goes through uint32_t, so a match at byte 31, which makes the int negative,
    // does not sign-extend into bits 32 to 63.
    return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32);
  }

  __m256i quote_, comma_, line_end_, first_, second_;
  bool two_;
};

}  // namespace

namespace record_skip {

PassResult WidePassLines(const char* data, size_t size, size_t want) {
  return PassLinesWith<WideReader>(data, size, want);
}

PassResult WidePassRecords(const char* data, size_t size, std::string_view text, int field_count) {
  return PassRecordsWith<WideReader>(data, size, text, field_count);
}

}  // namespace record_skip
}  // namespace bazaro
