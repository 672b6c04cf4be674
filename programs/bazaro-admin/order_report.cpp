#include "programs/bazaro-admin/order_report.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "programs/bazaro-admin/text_table.h"
#include "shopdata/item_reader.h"
#include "shopdata/order_file.h"
#include "shopdata/order_listing.h"
#include "shopdata/shop_files.h"

namespace bazaro::admin {

namespace {

// The order's place in the list: "<stem>-<k>.ord" by its stem and k, any
// other order name by the name itself, before the numbered ones of that stem.
std::pair<std::string, long> StemAndNumber(const std::string& name) {
  ShopFileName parsed = ParseShopFileName(name);
  if (!parsed.numbered) return {name, 0};
  return {std::move(parsed.stem), parsed.number};
}

// A cell a spreadsheet would take for a formula (one that starts with =, +,
// -, @, TAB or CR) gets a leading apostrophe: the spreadsheet then shows the
// customer's text instead of running it.
std::string CsvField(const std::string& cell) {
  std::string text = cell;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) text.insert(0, 1, '\'');
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

constexpr size_t kColumns = 8;

std::array<std::string, kColumns> Row(const OrderSummary& order) {
  return {order.number, order.date, order.name, order.company, order.city,
          order.state, std::to_string(order.items), order.total};
}

}  // namespace

OrderSummary ReadOrderSummary(FileSystem& files, const std::string& file) {
  ItemReader reader(files, file);
  OrderHeader header = ReadOrderHeader(reader);
  OrderSummary order;
  order.number = file;
  order.date = header.posted;
  order.name = header.name;
  order.company = header.company;
  order.city = header.city;
  order.state = header.state;
  ItemValue item;
  std::string quantity;
  while (ReadOrderItem(reader, item, quantity)) ++order.items;
  // ReadOrderItem stops behind the line of equals signs; the total follows.
  if (!reader.AtEnd()) {
    reader.ReadItemView();  // "Order Total"
    if (!reader.AtEnd()) order.total = reader.ReadItem();
  }
  return order;
}

std::vector<std::string> SortedOrderFiles(FileSystem& files) {
  std::vector<std::string> names = ListOrderFiles(files);
  std::vector<std::pair<std::pair<std::string, long>, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) keyed.emplace_back(StemAndNumber(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& entry : keyed) names.push_back(std::move(entry.second));
  return names;
}

std::string OrderTable(const std::vector<OrderSummary>& orders) {
  const std::array<std::string, kColumns> heading = {"ORDER", "DATE", "NAME", "COMPANY",
                                                     "CITY", "STATE", "ITEMS", "TOTAL"};
  std::vector<std::vector<std::string>> rows = {{heading.begin(), heading.end()}};
  for (const OrderSummary& order : orders) {
    std::vector<std::string> row;
    for (std::string& cell : Row(order)) row.push_back(TerminalText(std::move(cell)));
    rows.push_back(std::move(row));
  }
  return AlignedTable(rows, kColumns - 2);  // the item count and the total to the right
}

std::string OrderCsv(const std::vector<OrderSummary>& orders) {
  std::string out = "order,date,name,company,city,state,items,total\r\n";
  for (const OrderSummary& order : orders) {
    std::array<std::string, kColumns> row = Row(order);
    for (size_t i = 0; i < kColumns; ++i) {
      if (i > 0) out += ',';
      out += CsvField(row[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace bazaro::admin
