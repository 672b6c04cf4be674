// ItemReader: the sequential reader of the shop's text files. A file is a
// sequence of items; an item ends at a comma or a line end (CR LF, or a bare
// LF), blanks in front of it are skipped, an item that begins with a double
// quote runs to the next double quote and may hold commas and line ends.
// The file is read through one buffer, in large blocks.
#ifndef BAZARO_SHOPDATA_ITEM_READER_H_
#define BAZARO_SHOPDATA_ITEM_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace bazaro {

class ReadableFile;

// An item read untyped: an unquoted decimal number is a number, anything
// else text. `text` is the item as it stood (without quotes) either way.
struct ItemValue {
  std::string text;
  bool is_number = false;
  double number = 0;
};

class ItemReader {
 public:
  // A file that does not exist raises the file-not-found error. The shop's
  // own files (carts, orders) are opened as FileSystem checks them; the
  // staff's (bazaro.ini, the catalog) say so with FileTrust::kStaffFile.
  ItemReader(FileSystem& files, const std::string& path, FileTrust trust = FileTrust::kShopFile);
  // A reader over text already in memory (one line of a file, say); `name`
  // stands for it in error messages.
  ItemReader(std::string_view text, std::string name);
  ~ItemReader();
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  // Each read past the last item raises the input-past-end error.
  std::string ReadItem();
  // The item as a 16-bit whole number: not a number gives the type-mismatch
  // error, out of range the overflow error.
  int16_t ReadNumber();
  ItemValue ReadValue();
  // The rest of the current line without its line end; moves past it.
  std::string ReadWholeLine();
  // True when no character is left to read.
  bool AtEnd();
  void Close();
  // How many bytes of the file the reads so far have consumed: the offset
  // of the next byte to read.
  size_t Offset() const { return dropped_ + pos_; }

  // The same reads without a copy, for scans: the text stays valid until
  // the next call on this reader. `quoted` tells whether it stood in quotes.
  std::string_view ReadItemView(bool* quoted = nullptr);
  std::string_view ReadLineView();

  // Skips up to `count` lines as ReadWholeLine would and returns how many
  // it skipped: fewer only when the file ended first.
  size_t SkipLines(size_t count);
  // For a scan standing at the start of a record: passes over the whole
  // records ahead that cannot hold `text` in any item, and returns how many
  // (see PassRecordsWithout). 0 means the next record must be read item by
  // item; a record that holds the text is never passed over.
  size_t SkipRecordsWithout(std::string_view text, int field_count);

 private:
  // Reads another block behind what is buffered; false at the end of file.
  bool More();
  // The offset from pos_ of the first byte at or after offset `from` that is
  // `c` (FindSeparator: a comma or LF), reading more as needed; npos when the
  // file ends first, and then all of the rest is buffered.
  size_t Find(size_t from, char c);
  size_t FindSeparator(size_t from);

  std::string path_;
  std::unique_ptr<ReadableFile> file_;  // empty for text in memory, or once closed
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t pos_ = 0;  // next byte to read
  size_t end_ = 0;  // end of the buffered bytes
  size_t dropped_ = 0;  // bytes consumed and moved out of the buffer
  bool eof_ = false;
};

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_ITEM_READER_H_
