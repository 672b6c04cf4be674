/*
 * Reads the shop's item format from a file, or from text in memory, through one buffer that can
 * grow. Each scan works on offsets relative to pos_ and calls More to move unread bytes to the
 * front, grow the buffer when one item fills it, and add the next block. dropped_ counts the bytes
 * moved out, so Offset stays a file offset. ReadItemView and ReadLineView build their view only
 * after the call's last More, so the view holds until the next read.
 */
#include "shopdata/item_reader.h"

#include <algorithm>
#include <cstring>

#include "files/file_system.h"
#include "shopdata/record_skip.h"
#include "text/numbers.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

constexpr size_t kBlock = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

ItemReader::ItemReader(FileSystem& files, const std::string& path, FileTrust trust) : path_(path) {
  file_ = files.OpenForReading(path, trust);
  // Not cleared: only bytes read from the file are ever looked at.
  buffer_.reset(new char[kBlock]);
  capacity_ = kBlock;
}

// The text is copied and eof_ is set with no file, so More always returns false and the whole
// input is this one buffer. Capacity is at least 1, so empty text still gets a buffer.
ItemReader::ItemReader(std::string_view text, std::string name)
    : path_(std::move(name)), end_(text.size()), eof_(true) {
  capacity_ = std::max<size_t>(text.size(), 1);
  buffer_.reset(new char[capacity_]);
  std::memcpy(buffer_.get(), text.data(), text.size());
}

ItemReader::~ItemReader() { Close(); }

void ItemReader::Close() { file_.reset(); }

bool ItemReader::More() {
  if (eof_ || !file_) return false;
  // Moving the unread bytes to the front sets pos_ to 0, so offsets taken from pos_ stay valid.
  // dropped_ takes the moved count, which leaves Offset unchanged.
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    dropped_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  // A full buffer after compaction means one item or line fills it. Doubling, say 64 KiB to 128
  // KiB, leaves room to read on.
  if (end_ == capacity_) {  // one line longer than the buffer
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  size_t n = file_->Read(buffer_.get() + end_, capacity_ - end_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool ItemReader::AtEnd() {
  if (pos_ < end_) return false;
  return !More();
}

size_t ItemReader::Find(size_t from, char c) {
  for (;;) {
    if (pos_ + from < end_) {
      const void* hit = std::memchr(buffer_.get() + pos_ + from, c, end_ - pos_ - from);
      if (hit) return static_cast<const char*>(hit) - (buffer_.get() + pos_);
      // After a miss the search resumes at the old end, so each new block is searched only in its
      // new bytes.
      from = end_ - pos_;
    }
    if (!More()) return std::string_view::npos;
  }
}

size_t ItemReader::FindSeparator(size_t from) {
  for (;;) {
    const char* data = buffer_.get() + pos_;
    size_t size = end_ - pos_;
    for (size_t i = from; i < size; ++i) {
      if (data[i] == ',' || data[i] == '\n') return i;
    }
    from = size;
    if (!More()) return std::string_view::npos;
  }
}

std::string_view ItemReader::ReadItemView(bool* quoted) {
  if (AtEnd()) Raise(kInputPastEnd);
  size_t offset = 0;
  for (;;) {
    while (pos_ + offset < end_ && IsBlank(buffer_[pos_ + offset])) ++offset;
    // Blanks can run to the end of a block, so it reads on until a non-blank is buffered or the
    // file ends.
    if (pos_ + offset < end_ || !More()) break;
  }
  if (quoted) *quoted = false;
  if (pos_ + offset >= end_) {  // only blanks before the end of the file
    pos_ = end_;
    return {};
  }
  size_t value_begin;
  size_t value_end;
  size_t consumed;
  if (buffer_[pos_ + offset] == '"') {
    if (quoted) *quoted = true;
    value_begin = offset + 1;
    size_t close_quote = Find(value_begin, '"');
    if (close_quote == std::string_view::npos) {  // unclosed: the rest of the file
      // With no closing quote the item is the rest of the file, line ends included.
      value_end = consumed = end_ - pos_;
    } else {
      value_end = close_quote;
      // Whatever stands between the closing quote and the separator is passed over.
      size_t separator = FindSeparator(close_quote + 1);
      consumed = separator == std::string_view::npos ? end_ - pos_ : separator + 1;
    }
  } else {
    value_begin = offset;
    size_t separator = FindSeparator(offset);
    if (separator == std::string_view::npos) {
      value_end = consumed = end_ - pos_;
    } else {
      value_end = separator;
      consumed = separator + 1;
      // A CR is dropped only just before an LF separator, so "c\r\n" gives "c". A CR inside quotes
      // is kept.
      if (buffer_[pos_ + separator] == '\n' && value_end > value_begin && buffer_[pos_ + value_end - 1] == '\r') {
        --value_end;
      }
    }
    // Trailing blanks of an unquoted item are not part of it.
    while (value_end > value_begin && IsBlank(buffer_[pos_ + value_end - 1])) --value_end;
  }
  std::string_view value(buffer_.get() + pos_ + value_begin, value_end - value_begin);
  pos_ += consumed;
  return value;
}

std::string_view ItemReader::ReadLineView() {
  if (AtEnd()) Raise(kInputPastEnd);
  size_t newline = Find(0, '\n');
  size_t length;
  size_t consumed;
  if (newline == std::string_view::npos) {
    length = consumed = end_ - pos_;
  } else {
    length = newline;
    consumed = newline + 1;
    if (length > 0 && buffer_[pos_ + length - 1] == '\r') --length;
  }
  std::string_view line(buffer_.get() + pos_, length);
  pos_ += consumed;
  return line;
}

size_t ItemReader::SkipLines(size_t count) {
  size_t skipped = 0;
  while (skipped < count && !AtEnd()) {
    // pos_ and skipped advance by what PassLines reports for the bytes now buffered. After More,
    // the next pass resumes at the compacted pos_.
    PassResult passed = PassLines(buffer_.get() + pos_, end_ - pos_, count - skipped);
    pos_ += passed.bytes;
    skipped += passed.count;
    if (skipped == count || pos_ == end_) continue;
    // What is left has no line end yet: read on, or it is the last line.
    if (!More()) {
      // Bytes left at the end of the file are a last line with no line end and count as one, as
      // ReadLineView would return them.
      pos_ = end_;
      ++skipped;
    }
  }
  return skipped;
}

size_t ItemReader::SkipRecordsWithout(std::string_view text, int field_count) {
  // Adds at most one block, and only when less than half a block is buffered. The pass sees only
  // the buffered bytes.
  if (end_ - pos_ < kBlock / 2) More();
  PassResult passed = PassRecordsWithout(buffer_.get() + pos_, end_ - pos_, text, field_count);
  pos_ += passed.bytes;
  return passed.count;
}

std::string ItemReader::ReadItem() { return std::string(ReadItemView()); }

std::string ItemReader::ReadWholeLine() { return std::string(ReadLineView()); }

int16_t ItemReader::ReadNumber() {
  std::string_view item = ReadItemView();
  std::optional<double> number = WholeTextNumber(item);
  // The item is consumed before the check, so after a type-mismatch the next read starts at the
  // following item.
  if (!number) Raise(kTypeMismatch);
  return ToInt16(*number);
}

ItemValue ItemReader::ReadValue() {
  bool quoted = false;
  std::string_view item = ReadItemView(&quoted);
  ItemValue value;
  value.text = std::string(item);
  // A quoted item stays text even when it reads as a number, so "7" in quotes gives the text 7.
  if (!quoted) {
    if (std::optional<double> number = WholeTextNumber(item)) {
      value.is_number = true;
      value.number = *number;
    }
  }
  return value;
}

}  // namespace bazaro
