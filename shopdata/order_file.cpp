#include "shopdata/order_file.h"

#include <ctime>

#include "files/file_system.h"
#include "shopdata/item_writer.h"
#include "text/letter_case.h"
#include "text/numbers.h"
#include "text/shop_error.h"
#include "text/toolkit.h"

namespace bazaro {

namespace {

constexpr int kMaxOrdersPerStem = 32768;  // the order counter is a 16-bit number
constexpr std::string_view kItemRule = "-------------------------------";
constexpr std::string_view kTotalRule = "===============================";

// Left-aligned in exactly `width` characters: padded with blanks or cut.
std::string Fitted(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// An amount right-aligned in 15 characters with the blanks removed again:
// the amount itself, or its first 15 characters when it is longer.
std::string NetText(const std::string& amount) { return RemoveText(amount.substr(0, 15), " "); }

// The value of a stored line "LABEL","value": everything behind the first
// comma, blanks in front skipped, without the quotes around it. Taken from
// the whole line, so a double quote inside the value does not end it.
std::string LabelledValue(std::string_view line) {
  size_t comma = line.find(',');
  if (comma == std::string_view::npos) return "";
  std::string_view value = line.substr(comma + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  } else if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
  }
  return std::string(value);
}

// Where line `index` (0-based) of `bytes` starts; npos past the last line.
size_t LineStart(std::string_view bytes, size_t index) {
  size_t at = 0;
  for (size_t i = 0; i < index; ++i) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) return std::string_view::npos;
    at = end + 2;
  }
  return at;
}

}  // namespace

const OrderHeaderField& OrderFormField(std::string_view form_field) {
  for (const OrderHeaderField& field : kOrderHeaderFields) {
    if (EqualIgnoringCase(field.form_field, form_field)) return field;
  }
  Raise(kInvalidArgument);
}

OrderItem MakeOrderItem(const ItemValue& item, std::string_view quantity, const CatalogRecord& record,
                        double unit_price, double net) {
  OrderItem block;
  block.item = item;
  block.stock = Fitted(record[1], 16);
  block.description = Fitted(record[2], 33);
  block.quantity = RemoveText(quantity, " ");
  block.each = RemoveText(AmountFormat(unit_price), " ");
  block.net = NetText(AmountFormat(net));
  return block;
}

std::string OrderDate(FileSystem& files) {
  std::time_t now = files.Now();
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%Y", &local);
  return text;
}

std::string NextOrderFileName(FileSystem& files, const std::string& stem) {
  for (int k = 1;; ++k) {
    if (k > kMaxOrdersPerStem) Raise(kOverflow);
    std::string name = OrderFileName(stem, k);
    if (!files.Exists(name)) return name;  // any entry takes the name, as for a link
  }
}

std::string OrderFileBytes(const OrderHeader& header, const std::vector<OrderItem>& items,
                           const Currency& total) {
  // The customer's entries are caller text; the date and the sealed number
  // are the shop's own.
  std::string bytes;
  for (const OrderHeaderField& field : kOrderHeaderFields) {
    const std::string& value = header.*field.member;
    switch (field.entry) {
      case OrderEntry::kPlacingDate:
      case OrderEntry::kCardNumber:
        bytes += ItemLine({field.label, value});
        break;
      case OrderEntry::kLine:
      case OrderEntry::kUpperLine:
        bytes += ItemLine({field.label, Item::CallerLine(value)});
        break;
      case OrderEntry::kComment:
        bytes += ItemLine({field.label});
        bytes += ItemLine({Item::CallerArea(value)});
        break;
    }
  }
  for (const OrderItem& block : items) {
    bytes += ItemLine({kItemRule});
    bytes += ItemLine({"item#", block.item});
    bytes += ItemLine({"Stock#", block.stock});
    bytes += ItemLine({"Description", block.description});
    bytes += ItemLine({"Quantity", block.quantity});
    bytes += ItemLine({"Each", block.each});
    bytes += ItemLine({"Net", block.net});
  }
  bytes += ItemLine({kTotalRule});
  bytes += ItemLine({"Order Total", NetText(AmountFormat(total))});
  return bytes;
}

std::string WriteOrderFile(FileSystem& files, const std::string& stem, const std::string& name,
                           const OrderHeader& header, const std::vector<OrderItem>& items, const Currency& total) {
  // Published once, never over another order: a name taken meanwhile moves
  // the order on to the next free number. On return the order is on the
  // disk, name and all.
  return files.PublishOnce(name, OrderFileBytes(header, items, total), FileAccess::kData,
                           [&files, &stem] { return NextOrderFileName(files, stem); });
}

std::optional<std::string> WithOrderNumber(std::string_view bytes, std::string_view stored, std::string_view value) {
  const std::string_view label = CardNumberField().label;
  std::string old_line = ItemLine({label, stored});
  size_t at = LineStart(bytes, kCardNumberLine);
  if (at == std::string_view::npos || bytes.substr(at, old_line.size()) != old_line) return std::nullopt;
  std::string changed(bytes);
  changed.replace(at, old_line.size(), ItemLine({label, value}));
  return changed;
}

OrderHeader ReadOrderHeader(ItemReader& reader) {
  OrderHeader header;
  for (const OrderHeaderField& field : kOrderHeaderFields) {
    reader.ReadItemView();  // the label; the comment's label stands alone, its value follows
    header.*field.member = reader.ReadItem();
  }
  return header;
}

bool ReadOrderItem(ItemReader& reader, ItemValue& item, std::string& quantity) {
  if (reader.AtEnd()) return false;
  if (reader.ReadItemView() == kTotalRule) return false;
  reader.ReadItemView();  // "item#"
  item = reader.ReadValue();
  reader.ReadLineView();  // Stock#
  reader.ReadLineView();  // Description
  reader.ReadItemView();  // "Quantity"
  quantity = reader.ReadItem();
  reader.ReadLineView();  // Each
  reader.ReadLineView();  // Net
  return true;
}

bool ReadOrderItem(ItemReader& reader, OrderItem& block) {
  if (reader.AtEnd()) return false;
  if (reader.ReadItemView() == kTotalRule) return false;
  reader.ReadItemView();  // "item#"
  block.item = reader.ReadValue();
  block.stock = LabelledValue(reader.ReadLineView());
  block.description = LabelledValue(reader.ReadLineView());
  reader.ReadItemView();  // "Quantity"
  block.quantity = reader.ReadItem();
  block.each = LabelledValue(reader.ReadLineView());
  block.net = LabelledValue(reader.ReadLineView());
  return true;
}

std::string ReadOrderTotal(ItemReader& reader) {
  if (reader.AtEnd()) Raise(kInputPastEnd);
  return LabelledValue(reader.ReadLineView());
}

}  // namespace bazaro
