/*
 * Turns one card view into a single line of four cleaned text items, appends that line to the view
 * log, and reads the log back into CardView records. CardViewLine writes the fields in the order
 * time, staff, address, order, and ReadCardViews fills them in that same order.
 */
#include "shopdata/card_views.h"

#include <exception>
#include <optional>

#include "files/file_system.h"
#include "shopdata/item_reader.h"
#include "shopdata/item_writer.h"

namespace bazaro {

namespace {

// A value of the request as one plain item of bounded length.
std::string PlainValue(std::string_view value) {
  // Cuts first, to kCardViewValueLimit bytes, then turns every byte below 0x20 and DEL (0x7F) into
  // '?'; bytes from 0x80 up stay as they are.
  std::string plain(value.substr(0, kCardViewValueLimit));
  for (char& c : plain) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return plain;
}

}  // namespace

std::string UtcTimestamp(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string CardViewLine(const CardView& view) {
  std::string time = PlainValue(view.time);
  std::string staff = PlainValue(view.staff);
  std::string address = PlainValue(view.address);
  std::string order = PlainValue(view.order);
  return ItemLine({Item::CallerLine(time), Item::CallerLine(staff), Item::CallerLine(address),
                   Item::CallerLine(order)});
}

bool RecordCardView(FileSystem& files, const CardView& view) noexcept {
  try {
    files.AppendWhole(kCardViewsFile, CardViewLine(view));
    return true;
  } catch (const std::exception&) {
    return false;  // a folder at the name, a full disk, no right to write
  }
}

std::vector<CardView> ReadCardViews(FileSystem& files, const std::string& path) {
  std::vector<CardView> views;
  std::optional<std::string> bytes = files.ReadIfPresent(path);
  if (!bytes) return views;
  ItemReader file(std::string_view(*bytes), path);
  while (!file.AtEnd()) {
    std::string_view line_text = file.ReadLineView();
    // An empty line yields no record.
    if (line_text.empty()) continue;
    ItemReader line(line_text, path);
    CardView view;
    for (std::string* value : {&view.time, &view.staff, &view.address, &view.order}) {
      if (line.AtEnd()) break;
      *value = line.ReadItem();
    }
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace bazaro
