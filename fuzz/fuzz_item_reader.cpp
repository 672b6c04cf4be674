// The item reader over arbitrary file bytes (configuration, catalog, cart
// and order files are all read through it). Three checks, chosen by the
// first byte of the input:
// - any bytes: a random sequence of reads (items, values, numbers, whole
//   lines, end tests) gives exactly what a plain reading of the bytes held
//   in memory gives, also where the bytes lie across the reader's block
//   boundary, and never reads past the file; the reader over bytes in
//   memory gives the same;
// - written items read back the same: lines of text items (without a double
//   quote, which the format cannot hold) and numbers, as the writer writes
//   them, come back as the same texts and numbers, and the file ends there;
// - the catalog scans' fast passes over whole lines and over records that
//   cannot hold a search text (portable and wide builds) pass exactly what
//   reading line by line and item by item passes, and never a record that
//   holds the text.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/platform.h"
#include "fuzz/fuzz_support.h"
#include "shopdata/item_reader.h"
#include "shopdata/item_writer.h"
#include "shopdata/record_skip.h"
#include "text/numbers.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

using fuzz::Show;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The item format read from bytes in memory, one rule at a time.
class ModelReader {
 public:
  explicit ModelReader(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  size_t pos() const { return pos_; }
  bool AtLineStart() const { return pos_ == 0 || bytes_[pos_ - 1] == '\n'; }

  std::string Item(bool* quoted) {
    *quoted = false;
    while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
    if (pos_ >= bytes_.size()) return {};
    std::string_view rest = bytes_.substr(pos_);
    if (rest[0] == '"') {
      *quoted = true;
      size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) {
        pos_ = bytes_.size();
        return std::string(rest.substr(1));
      }
      size_t separator = rest.find_first_of(",\n", close + 1);
      pos_ = separator == std::string_view::npos ? bytes_.size() : pos_ + separator + 1;
      return std::string(rest.substr(1, close - 1));
    }
    size_t separator = rest.find_first_of(",\n");
    std::string value(rest.substr(0, separator));
    if (separator == std::string_view::npos) {
      pos_ = bytes_.size();
    } else {
      pos_ += separator + 1;
      if (rest[separator] == '\n' && !value.empty() && value.back() == '\r') value.pop_back();
    }
    while (!value.empty() && IsBlank(value.back())) value.pop_back();
    return value;
  }

  std::string Line() {
    std::string_view rest = bytes_.substr(pos_);
    size_t newline = rest.find('\n');
    std::string line(rest.substr(0, newline));
    if (newline == std::string_view::npos) {
      pos_ = bytes_.size();
    } else {
      pos_ += newline + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return line;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Expected outcome of ReadNumber on an item: the number, or the error.
std::optional<int16_t> ExpectedNumber(const std::string& item, int* error) {
  std::optional<double> number = WholeTextNumber(item);
  if (!number) {
    *error = kTypeMismatch;
    return std::nullopt;
  }
  double whole = std::nearbyint(*number);
  if (!(whole >= -32768 && whole <= 32767)) {
    *error = kOverflow;
    return std::nullopt;
  }
  return static_cast<int16_t>(whole);
}

void Replay(ItemReader& reader, std::string_view bytes, uint64_t seed);

void ReadAnyBytes(fuzz::Input& input) {
  // Where the bytes start: at the file's start, or behind a first line that
  // puts them across the end of the reader's first 64 KiB block.
  uint8_t place = input.Byte();
  uint64_t seed = 0;
  for (int i = 0; i < 8; ++i) seed = seed << 8 | input.Byte();
  seed ^= 0x9E3779B97F4A7C15;  // never 0, which the generator would keep
  std::string_view bytes = input.Rest();
  std::string file;
  if (place & 1) file = std::string(65536 - 1 - place, 'a') + "\n";
  const size_t skip = file.size();
  file += bytes;
  fuzz::WriteScratch(file);

  {
    ItemReader reader(files, fuzz::ScratchPath());
    if (skip > 0) {
      FUZZ_CHECK(reader.ReadWholeLine().size() == skip - 1, "first line");
    }
    Replay(reader, bytes, seed);
  }
  // The reader over bytes already in memory reads them alike.
  ItemReader in_memory(bytes, "memory");
  Replay(in_memory, bytes, seed);
}

void Replay(ItemReader& reader, std::string_view bytes, uint64_t seed) {
  ModelReader model(bytes);
  int reads_at_end = 0;
  for (int step = 0; step < 10000; ++step) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    const int op = static_cast<int>(seed % 8);
    const bool at_end = model.AtEnd();
    FUZZ_CHECK(reader.AtEnd() == at_end, "AtEnd differs at step %d of %s", step, Show(bytes).c_str());
    // A few reads at the end, each of which must raise the error.
    if (at_end && ++reads_at_end > 3) break;
    try {
      switch (op) {
        case 0:
        case 1: {  // ReadItem and the view
          bool quoted = false;
          std::string expected = model.Item(&quoted);
          bool got_quoted = !quoted;
          std::string got = op == 0 ? reader.ReadItem() : std::string(reader.ReadItemView(&got_quoted));
          FUZZ_CHECK(!at_end, "an item read at the end of %s", Show(bytes).c_str());
          FUZZ_CHECK(got == expected, "item %s, expected %s, step %d of %s", Show(got).c_str(),
                     Show(expected).c_str(), step, Show(bytes).c_str());
          if (op == 1) FUZZ_CHECK(got_quoted == quoted, "quoted flag differs");
          break;
        }
        case 2: {  // ReadValue
          bool quoted = false;
          std::string expected = model.Item(&quoted);
          ItemValue value = reader.ReadValue();
          FUZZ_CHECK(!at_end, "a value read at the end");
          FUZZ_CHECK(value.text == expected, "value text differs at step %d of %s", step, Show(bytes).c_str());
          std::optional<double> number = quoted ? std::nullopt : WholeTextNumber(expected);
          FUZZ_CHECK(value.is_number == number.has_value(), "value typed wrongly: %s", Show(expected).c_str());
          if (number) FUZZ_CHECK(value.number == *number || (std::isnan(value.number) && std::isnan(*number)),
                                 "value number differs: %s", Show(expected).c_str());
          break;
        }
        case 3: {  // ReadNumber
          bool quoted = false;
          std::string item = model.Item(&quoted);
          int error = 0;
          std::optional<int16_t> expected = ExpectedNumber(item, &error);
          int16_t got = 0;
          try {
            got = reader.ReadNumber();
          } catch (const ShopError& e) {
            if (at_end) throw;
            FUZZ_CHECK(!expected && e.number() == error, "ReadNumber raised %d for %s", e.number(),
                       Show(item).c_str());
            break;
          }
          FUZZ_CHECK(!at_end, "a number read at the end");
          FUZZ_CHECK(expected && got == *expected, "ReadNumber gave %d for %s", got, Show(item).c_str());
          break;
        }
        case 6: {  // SkipLines: as many whole lines as asked, fewer only at the end
          const size_t want = (seed >> 8) % 5;
          size_t expected = 0;
          while (expected < want && !model.AtEnd()) {
            model.Line();
            ++expected;
          }
          FUZZ_CHECK(reader.SkipLines(want) == expected, "SkipLines(%zu) at step %d of %s", want, step,
                     Show(bytes).c_str());
          break;
        }
        case 7: {  // SkipRecordsWithout, from the start of a line
          if (!model.AtLineStart()) break;
          const int field_count = static_cast<int>((seed >> 8) % 4) + 1;
          const size_t from = model.pos();
          // A text that the bytes ahead may well hold.
          std::string text(bytes.substr(std::min(bytes.size(), from + (seed >> 16) % 64), 1 + (seed >> 24) % 3));
          const size_t passed = reader.SkipRecordsWithout(text, field_count);
          bool quoted = false;
          for (size_t i = 0; i < passed * static_cast<size_t>(field_count); ++i) model.Item(&quoted);
          FUZZ_CHECK(passed == 0 || model.AtLineStart(), "records passed end inside a line: %s", Show(bytes).c_str());
          FUZZ_CHECK(passed == 0 || bytes.substr(from, model.pos() - from).find(text) == std::string_view::npos,
                     "records holding %s were passed over in %s", Show(text).c_str(), Show(bytes).c_str());
          break;
        }
        case 4:
        case 5: {  // ReadWholeLine and the view
          std::string expected = at_end ? std::string() : model.Line();
          std::string got = op == 4 ? reader.ReadWholeLine() : std::string(reader.ReadLineView());
          FUZZ_CHECK(!at_end, "a line read at the end");
          FUZZ_CHECK(got == expected, "line %s, expected %s, step %d of %s", Show(got).c_str(),
                     Show(expected).c_str(), step, Show(bytes).c_str());
          break;
        }
      }
    } catch (const ShopError& e) {
      FUZZ_CHECK(at_end && e.number() == kInputPastEnd, "error %d at step %d (at end: %d) of %s", e.number(),
                 step, at_end, Show(bytes).c_str());
    }
  }
}

// The fast passes over raw bytes: the portable and the wide build agree,
// lines are passed whole, and records are passed exactly as reading their
// items would pass them, never one that holds the text.
void CheckPasses(fuzz::Input& input) {
  const int field_count = input.Byte() % 11;
  const size_t want = input.Byte();
  const std::string text(input.Text('\0'));
  const std::string data(input.Rest());  // a copy of exactly its size

  PassResult lines = record_skip::PortablePassLines(data.data(), data.size(), want);
  if (record_skip::HaveWide()) {
    PassResult wide = record_skip::WidePassLines(data.data(), data.size(), want);
    FUZZ_CHECK(wide.count == lines.count && wide.bytes == lines.bytes, "wide line pass differs on %s",
               Show(data).c_str());
  }
  size_t expected_bytes = 0;
  size_t expected_count = 0;
  while (expected_count < want) {
    size_t newline = data.find('\n', expected_bytes);
    if (newline == std::string::npos) break;
    expected_bytes = newline + 1;
    ++expected_count;
  }
  FUZZ_CHECK(lines.count == expected_count && lines.bytes == expected_bytes, "PassLines(%zu) on %s", want,
             Show(data).c_str());

  if (field_count == 0) return;
  PassResult records = record_skip::PortablePassRecords(data.data(), data.size(), text, field_count);
  if (record_skip::HaveWide()) {
    PassResult wide = record_skip::WidePassRecords(data.data(), data.size(), text, field_count);
    FUZZ_CHECK(wide.count == records.count && wide.bytes == records.bytes, "wide record pass differs on %s",
               Show(data).c_str());
  }
  ModelReader model(data);
  bool quoted = false;
  for (size_t i = 0; i < records.count * static_cast<size_t>(field_count); ++i) model.Item(&quoted);
  FUZZ_CHECK(model.pos() == records.bytes && model.AtLineStart(),
             "%zu records of %d items are %zu bytes, not %zu, in %s", records.count, field_count, model.pos(),
             records.bytes, Show(data).c_str());
  FUZZ_CHECK(records.count == 0 || (!text.empty() && data.substr(0, records.bytes).find(text) == std::string::npos),
             "records holding %s were passed over in %s", Show(text).c_str(), Show(data).c_str());
}

// A line of up to four items, written through one WriteItems call.
struct WrittenItem {
  std::string text;
  bool is_number = false;
  double number = 0;
};

void WriteLine(ItemWriter& writer, const std::vector<WrittenItem>& items) {
  auto item = [&items](size_t i) {
    return items[i].is_number ? Item(items[i].number) : Item(std::string_view(items[i].text));
  };
  switch (items.size()) {
    case 1: writer.WriteItems({item(0)}); break;
    case 2: writer.WriteItems({item(0), item(1)}); break;
    case 3: writer.WriteItems({item(0), item(1), item(2)}); break;
    default: writer.WriteItems({item(0), item(1), item(2), item(3)}); break;
  }
}

void WrittenItemsReadBack(fuzz::Input& input) {
  // Items are separated by a 0 byte, lines by a 1 byte; an item that begins
  // with a 2 byte is the number held in the next 8 bytes.
  std::vector<std::vector<WrittenItem>> lines;
  while (!input.empty() && lines.size() < 200) {
    std::string_view line = input.Text('\x01');
    std::vector<WrittenItem> items;
    size_t start = 0;
    while (items.size() < 4) {
      size_t end = line.find('\0', start);
      std::string_view text = line.substr(start, end == std::string_view::npos ? end : end - start);
      WrittenItem item;
      if (!text.empty() && text[0] == '\x02' && text.size() >= 9) {
        std::memcpy(&item.number, text.data() + 1, 8);
        item.is_number = std::isfinite(item.number);
      }
      if (!item.is_number) {
        for (char c : text) {
          if (c != '"') item.text += c;
        }
      }
      items.push_back(item);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    lines.push_back(items);
  }
  {
    ItemWriter writer(files, fuzz::ScratchPath(), ItemWriter::Mode::kWrite);
    for (const auto& items : lines) WriteLine(writer, items);
  }
  ItemReader reader(files, fuzz::ScratchPath());
  for (size_t l = 0; l < lines.size(); ++l) {
    for (const WrittenItem& item : lines[l]) {
      ItemValue value = reader.ReadValue();
      if (item.is_number) {
        double expected = item.number == 0 ? 0 : item.number;
        FUZZ_CHECK(value.is_number && value.number == expected, "number %.17g read back as %s", item.number,
                   Show(value.text).c_str());
      } else {
        FUZZ_CHECK(!value.is_number && value.text == item.text, "text %s read back as %s",
                   Show(item.text).c_str(), Show(value.text).c_str());
      }
    }
  }
  FUZZ_CHECK(reader.AtEnd(), "more than was written");
}

}  // namespace
}  // namespace bazaro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bazaro::fuzz::Input input(data, size);
  switch (input.Byte() & 3) {
    case 1: bazaro::WrittenItemsReadBack(input); break;
    case 2: bazaro::CheckPasses(input); break;
    default: bazaro::ReadAnyBytes(input); break;
  }
  return 0;
}
