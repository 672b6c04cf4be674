#include "programs/bazaro-admin/order_report.h"

#include <algorithm>
#include <array>
#include <string_view>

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

std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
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
  std::vector<std::array<std::string, kColumns>> rows = {heading};
  for (const OrderSummary& order : orders) {
    std::array<std::string, kColumns> row = Row(order);
    for (std::string& cell : row) cell = Printable(std::move(cell));
    rows.push_back(std::move(row));
  }
  std::array<size_t, kColumns> width{};
  for (const auto& row : rows) {
    for (size_t i = 0; i < kColumns; ++i) width[i] = std::max(width[i], row[i].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < kColumns; ++i) {
      if (i > 0) line += "  ";
      std::string pad(width[i] - row[i].size(), ' ');
      bool right = i >= kColumns - 2;  // the item count and the total
      line += right ? pad + row[i] : row[i] + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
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
