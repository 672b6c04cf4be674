// The fast passes must leave a scan exactly where reading item by item
// would: same records found, same item numbers, same error at the same
// record. Checked against the plain reader on many generated files, plain
// and broken ones alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/item_reader.h"
#include "shopdata/record_skip.h"
#include "testing/unit_helpers.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

using testing::TempFile;

// What a scan saw: the matching records with their numbers, then how it ended.
struct ScanTrace {
  // Each matching record is kept as its number and its items joined by "|", so the two scans must
  // agree on numbering and on decoded items alike.
  std::vector<std::string> found;
  size_t records = 0;
  int error = 0;
  bool operator==(const ScanTrace&) const = default;
};

// With fast set, SkipRecordsWithout is tried before every record, and what it passes is counted as
// read without a match. Only when it passes nothing is one record read item by item, so the fast
// scan falls back one record at a time wherever the pass stops.
ScanTrace Scan(const std::string& path, std::string_view text, int field_count, size_t skip_lines,
               bool fast) {
  ScanTrace trace;
  try {
    ItemReader reader(files, path);
    // A file that is too short fails here the same way whether or not the fast pass is used.
    if (reader.SkipLines(skip_lines) < skip_lines) Raise(kInputPastEnd);
    std::vector<std::string> fields(static_cast<size_t>(field_count));
    while (!reader.AtEnd()) {
      if (fast) {
        size_t passed = reader.SkipRecordsWithout(text, field_count);
        trace.records += passed;
        if (passed > 0) continue;
      }
      for (auto& field : fields) field = reader.ReadItemView();
      ++trace.records;
      // A record matches when its first item holds the text, or its second when there are two or
      // more fields.
      bool holds = fields[0].find(text) != std::string::npos ||
                   (field_count > 1 && fields[1].find(text) != std::string::npos);
      if (holds) {
        std::string row = std::to_string(trace.records);
        for (const auto& field : fields) row += "|" + field;
        trace.found.push_back(row);
      }
    }
  } catch (const ShopError& error) {
    trace.error = error.number();
  }
  return trace;
}

// A catalog line of `fields` items, sometimes spoilt the ways staff spoil files.
std::string Line(std::mt19937& random, int fields, bool spoil) {
  static const char* const kWords[] = {"AB", "BA", "ABA", "WIDGET", "X", "", "A B", "AB,C", "12.50"};
  std::string line;
  int count = fields;
  // One spoilt line in four gets one item fewer, the same number, or one more (random() % 3 - 1),
  // so its count no longer ends a record.
  if (spoil && random() % 4 == 0) count += static_cast<int>(random() % 3) - 1;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += ',';
    std::string word = kWords[random() % std::size(kWords)];
    bool needs_quotes = word.find(',') != std::string::npos;
    if (needs_quotes || random() % 3 == 0) {
      // A blank before an opening quote, and a quote or text behind a closing one, are the
      // doubtful quotes the pass must stop at. Further down, an unquoted item may get a quote
      // inside it.
      if (spoil && random() % 8 == 0) line += ' ';
      line += '"' + word + '"';
      if (spoil && random() % 8 == 0) line += random() % 2 ? "\"x" : "tail";
    } else {
      if (spoil && random() % 10 == 0) word += "\"IN";
      line += word;
    }
  }
  if (spoil && random() % 20 == 0) line += "\r\n";  // a blank line follows
  return line + (random() % 5 == 0 ? "\n" : "\r\n");
}

TEST(RecordSkip, ScansExactlyAsItemByItem) {
  // A fixed seed repeats the same files on every run. Even rounds write plain lines and odd rounds
  // write spoilt ones.
  std::mt19937 random(20240601);
  for (int round = 0; round < 1500; ++round) {
    int fields = 1 + static_cast<int>(random() % 6);
    bool spoil = round % 2 == 1;
    std::string bytes;
    int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) bytes += Line(random, fields, spoil);
    // Spoilt files sometimes lose their last byte, leaving a last line without its LF, or get an
    // empty line added at the end.
    if (spoil && random() % 4 == 0 && !bytes.empty()) bytes.pop_back();
    if (spoil && random() % 6 == 0) bytes += "\r\n";
    TempFile file(bytes);
    // Texts that cross an item boundary, hold a quote or a line end, or, like ZZ, never occur.
    static const char* const kTexts[] = {"AB", "BA", "WIDGET", "B,", "A B", "\"A", "ZZ", "B\r\n", "AB,C"};
    std::string text = kTexts[random() % std::size(kTexts)];
    // One round in three first skips up to four lines, so the pass does not start at the first
    // byte of the file.
    size_t skip = random() % 3 == 0 ? random() % 5 : 0;
    SCOPED_TRACE("round " + std::to_string(round) + " text " + text + " file:\n" + bytes);
    EXPECT_EQ(Scan(file.path(), text, fields, skip, true), Scan(file.path(), text, fields, skip, false));
  }
}

TEST(RecordSkip, LargeFilesAcrossReadBlocks) {
  std::mt19937 random(7);
  for (bool spoil : {false, true}) {
    std::string bytes;
    while (bytes.size() < 400000) bytes += Line(random, 6, spoil && random() % 500 == 0);
    TempFile file(bytes);
    for (const char* text : {"WIDGET", "ZZ", "AB,C"}) {
      SCOPED_TRACE(text);
      ScanTrace fast = Scan(file.path(), text, 6, 0, true);
      EXPECT_EQ(fast, Scan(file.path(), text, 6, 0, false));
      if (!spoil) {
        EXPECT_EQ(fast.error, 0);
      }
    }
  }
}

// The portable build must answer as the wide one does (which the scans
// above use wherever the processor has it).
TEST(RecordSkip, PortableAndWideBuildsAgree) {
  // Runs only where HaveWide is true, since the wide passes need AVX2.
  if (!record_skip::HaveWide()) GTEST_SKIP() << "no wide build on this processor";
  std::mt19937 random(99);
  for (int round = 0; round < 2000; ++round) {
    int fields = 1 + static_cast<int>(random() % 6);
    std::string bytes;
    int lines = static_cast<int>(random() % 30);
    for (int i = 0; i < lines; ++i) bytes += Line(random, fields, round % 2 == 1);
    static const char* const kTexts[] = {"AB", "B", "WIDGET", "B,", "\"", "ZZ"};
    std::string text = kTexts[random() % std::size(kTexts)];
    // A random start, often mid-line or inside quotes, gives both builds starts a scan never
    // would. They must still agree on count and bytes.
    size_t start = bytes.empty() ? 0 : random() % bytes.size();
    const char* data = bytes.data() + start;
    size_t size = bytes.size() - start;
    PassResult portable = record_skip::PortablePassRecords(data, size, text, fields);
    PassResult wide = record_skip::WidePassRecords(data, size, text, fields);
    EXPECT_EQ(portable.count, wide.count) << round;
    EXPECT_EQ(portable.bytes, wide.bytes) << round;
    size_t want = random() % 40;
    portable = record_skip::PortablePassLines(data, size, want);
    wide = record_skip::WidePassLines(data, size, want);
    EXPECT_EQ(portable.count, wide.count) << round;
    EXPECT_EQ(portable.bytes, wide.bytes) << round;
  }
}

TEST(RecordSkip, PassesPlainRecordsUpToTheText) {
  // NEEDLE is in the third record, so two records pass and bytes lands on its first byte. The
  // comma inside the quoted "ONE, TWO" ends no item.
  std::string bytes = "\"A1\",\"ONE, TWO\",1.00\r\nA2,TWO,2\r\n\"A3\",\"NEEDLE\",3\r\nA4,X,4\r\n";
  PassResult passed = PassRecordsWithout(bytes.data(), bytes.size(), "NEEDLE", 3);
  EXPECT_EQ(passed.count, 2u);
  EXPECT_EQ(bytes.substr(passed.bytes, 4), "\"A3\"");
  // Nothing to find: every whole line is passed.
  passed = PassRecordsWithout(bytes.data(), bytes.size(), "ZZ", 3);
  EXPECT_EQ(passed.count, 4u);
  EXPECT_EQ(passed.bytes, bytes.size());
  // Lines of one item too many: not a record boundary, nothing passed.
  EXPECT_EQ(PassRecordsWithout(bytes.data(), bytes.size(), "ZZ", 2).count, 0u);
}

TEST(RecordSkip, SkipLinesCountsLineEndsAndTheLastPiece) {
  // The lines end in CRLF, LF and CRLF. Asking for 10 gives 4: three line ends plus the last piece
  // without one.
  TempFile file("a\r\nb\nc,d\r\nlast");
  ItemReader reader(files, file.path());
  EXPECT_EQ(reader.SkipLines(2), 2u);
  EXPECT_EQ(reader.ReadItem(), "c");
  ItemReader again(files, file.path());
  EXPECT_EQ(again.SkipLines(10), 4u);
  EXPECT_TRUE(again.AtEnd());
  std::string many;
  for (int i = 0; i < 50000; ++i) many += "line " + std::to_string(i) + "\r\n";
  TempFile big(many);
  ItemReader far(files, big.path());
  EXPECT_EQ(far.SkipLines(45678), 45678u);
  EXPECT_EQ(far.ReadWholeLine(), "line 45678");
}

}  // namespace
}  // namespace bazaro
