/*
 * Turns items into the bytes of one CR LF line and appends whole lines to a file through
 * FileSystem.
 */
#include "shopdata/item_writer.h"

#include "files/file_system.h"
#include "text/numbers.h"

namespace bazaro {

void Item::AppendTo(std::string& line) const {
  if (is_number_) {
    line += NumberText(number_);
    return;
  }
  line += '"';
  // Caller shapes change each double quote into an apostrophe. CallerLine also makes each CR and
  // LF a blank, so "a\"b\r\n" becomes "a'b  ".
  if (shape_ == Shape::kAsIs) {
    line += text_;
  } else {
    for (char c : text_) {
      if (c == '"') {
        c = '\'';
      } else if ((c == '\r' || c == '\n') && shape_ == Shape::kCallerLine) {
        c = ' ';
      }
      line += c;
    }
  }
  line += '"';
}

std::string ItemLine(std::initializer_list<Item> items) {
  std::string line;
  bool first = true;
  for (const Item& item : items) {
    // Commas go only between items; an empty list gives just CR LF.
    if (!first) line += ',';
    first = false;
    item.AppendTo(line);
  }
  line += "\r\n";
  return line;
}

ItemWriter::ItemWriter(FileSystem& files, const std::string& path, Mode mode) : files_(files), path_(path) {
  // An emptied file is a new one: the old one's lines go with its name.
  if (mode == Mode::kWrite) files_.TryRemove(path);
}

void ItemWriter::WriteItems(std::initializer_list<Item> items) { WriteLine(ItemLine(items)); }

void ItemWriter::WriteLine(std::string_view bytes) { files_.AppendWhole(path_, bytes); }

}  // namespace bazaro
