// Fast passes over buffered catalog bytes for the scans: whole lines, and
// whole records that cannot hold a search text. Both give exactly what
// reading item by item would give; where the bytes are not plain enough to
// be sure, they stop early and leave the rest to the item reader.
#ifndef BAZARO_SHOPDATA_RECORD_SKIP_H_
#define BAZARO_SHOPDATA_RECORD_SKIP_H_

#include <cstddef>
#include <string_view>

namespace bazaro {

struct PassResult {
  size_t count = 0;  // lines or records passed over
  size_t bytes = 0;  // bytes they took, line ends included
};

// Passes over at most `want` lines ending in LF at the start of `data`. A
// last piece without its LF is not counted.
PassResult PassLines(const char* data, size_t size, size_t want);

// Starting at the beginning of a record, passes over records that are whole
// lines of a multiple of `field_count` items (commas and line ends outside
// quotes) and lie entirely before the first place where `text` occurs.
// Stops at the first line it cannot be sure of: one whose item count does
// not end a record there, or one with a double quote that would open an
// item but does not stand right after a comma or line end (a quote inside
// an unquoted item, blanks in front of an opening quote, a quote behind a
// closing one). An empty `text` occurs everywhere.
PassResult PassRecordsWithout(const char* data, size_t size, std::string_view text, int field_count);

// The two builds behind the functions above, which pick the wide one where
// the processor has AVX2. The wide one exists only in x86-64 builds.
namespace record_skip {
PassResult PortablePassLines(const char* data, size_t size, size_t want);
PassResult PortablePassRecords(const char* data, size_t size, std::string_view text, int field_count);
PassResult WidePassLines(const char* data, size_t size, size_t want);
PassResult WidePassRecords(const char* data, size_t size, std::string_view text, int field_count);
bool HaveWide();
}  // namespace record_skip

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_RECORD_SKIP_H_
