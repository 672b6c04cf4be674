// ItemWriter: writes lines of items in the shop's file format. Items are
// separated by a single comma; a text item stands between double quotes,
// unchanged; a number stands bare; every line ends with CR LF. Each line is
// appended whole or not at all (FileSystem::AppendWhole), so an appended
// line is never interleaved with another nor left half written.
//
// The format has no escape for a double quote. Text that came with a request
// (what a caller typed into a form) is therefore written as a caller text
// item: each double quote is stored as an apostrophe, and in a one-line
// field each CR and each LF as one blank, so that no caller can end the item
// early and write items or lines of their own. A text area keeps its line
// breaks: inside the quotes they are part of the one item. Caller text
// without these characters is stored byte for byte.
#ifndef BAZARO_SHOPDATA_ITEM_WRITER_H_
#define BAZARO_SHOPDATA_ITEM_WRITER_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "shopdata/item_reader.h"

namespace bazaro {

// One item to write: a text (quoted) or a number (bare).
class Item {
 public:
  Item(std::string_view text) : text_(text) {}
  Item(const char* text) : text_(text) {}
  Item(const std::string& text) : text_(text) {}
  Item(int number) : is_number_(true), number_(number) {}
  Item(long number) : is_number_(true), number_(static_cast<double>(number)) {}
  Item(long long number) : is_number_(true), number_(static_cast<double>(number)) {}
  Item(double number) : is_number_(true), number_(number) {}
  // An item written back in the form it was read in.
  Item(const ItemValue& value)
      : text_(value.text), is_number_(value.is_number), number_(value.number) {}

  // Caller text of a one-line field, and of a text area (see above).
  static Item CallerLine(std::string_view text) { return Item(text, Shape::kCallerLine); }
  static Item CallerArea(std::string_view text) { return Item(text, Shape::kCallerArea); }

  void AppendTo(std::string& line) const;

 private:
  enum class Shape { kAsIs, kCallerLine, kCallerArea };
  Item(std::string_view text, Shape shape) : text_(text), shape_(shape) {}

  std::string_view text_;
  Shape shape_ = Shape::kAsIs;
  bool is_number_ = false;
  double number_ = 0;
};

// The bytes of one line holding these items, CR LF included.
std::string ItemLine(std::initializer_list<Item> items);

class ItemWriter {
 public:
  enum class Mode {
    kWrite,   // an existing file is emptied, a missing one created
    kAppend,  // lines go after the existing ones, a missing file is created
  };
  ItemWriter(FileSystem& files, const std::string& path, Mode mode);
  ItemWriter(const ItemWriter&) = delete;
  ItemWriter& operator=(const ItemWriter&) = delete;

  // Writes the items as one line. A failed write raises its file error
  // (the disk-full error when there is no room).
  void WriteItems(std::initializer_list<Item> items);
  void WriteLine(std::string_view bytes);

 private:
  FileSystem& files_;
  std::string path_;
};

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_ITEM_WRITER_H_
