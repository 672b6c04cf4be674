#include "programs/bazaro-admin/catalog_import.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "programs/bazaro-admin/csv_table.h"
#include "shopdata/cart.h"
#include "shopdata/catalog.h"
#include "shopdata/item_reader.h"
#include "shopdata/page_settings.h"
#include "shopdata/shop_config.h"
#include "shopdata/shop_files.h"
#include "text/letter_case.h"
#include "text/numbers.h"
#include "text/shop_error.h"

namespace bazaro::admin {

namespace {

constexpr size_t kMaxRecords = 32767;  // item numbers are 16-bit numbers

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A price as a spreadsheet shows it ("$1,021.63", "12", "0.5") as the plain
// number the catalog needs ("1021.63"); empty with `why` set when it is none
// or not above zero.
std::optional<std::string> PlainPrice(std::string_view text, std::string& why) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && rest.front() == '-') {
    negative = true;
    rest = Trimmed(rest.substr(1));
  }
  if (!rest.empty() && rest.front() == '$') rest = Trimmed(rest.substr(1));
  if (!negative && !rest.empty() && rest.front() == '-') {
    negative = true;
    rest = Trimmed(rest.substr(1));
  }
  size_t point = rest.find('.');
  std::string_view whole = rest.substr(0, point);
  std::string_view decimals = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
  // Thousands separators only between groups of three ("1,021"): "1,5"
  // may be a decimal comma and is no price here.
  std::string digits;
  size_t group = 0;
  bool grouped = false;
  for (size_t i = 0; i < whole.size(); ++i) {
    char c = whole[i];
    if (c == ',' && group >= 1 && (grouped ? group == 3 : group <= 3)) {
      grouped = true;
      group = 0;
    } else if (IsDigit(c)) {
      digits += c;
      ++group;
    } else {
      why = "is not a price";
      return std::nullopt;
    }
  }
  bool groups_sound = !grouped || group == 3;
  bool decimals_sound = decimals.find_first_not_of("0123456789") == std::string_view::npos;
  if (!groups_sound || !decimals_sound || (digits.empty() && decimals.empty())) {
    why = "is not a price";
    return std::nullopt;
  }
  std::string plain = digits.empty() ? "0" : digits;
  if (!decimals.empty()) plain += "." + std::string(decimals);
  if ((digits + std::string(decimals)).find_first_not_of('0') == std::string::npos) {
    why = "is zero: a price must be above zero";
    return std::nullopt;
  }
  if (negative) {
    why = "is below zero: a price must be above zero";
    return std::nullopt;
  }
  return plain;
}

// One item of a catalog line: between double quotes when it holds a comma
// or is empty (an empty item alone on a line would read as a blank line).
std::string CatalogItem(const std::string& value) {
  if (value.empty() || value.find(',') != std::string::npos) return Quoted(value);
  return value;
}

// The stock number (field 1) of every line of the catalog's bytes, as the
// programs read the line's first item.
std::vector<std::string> StockNumbers(const std::string& catalog, const std::string& name) {
  std::vector<std::string> stock;
  size_t at = 0;
  while (at < catalog.size()) {
    size_t end = catalog.find('\n', at);
    if (end == std::string::npos) end = catalog.size();
    std::string_view line(catalog.data() + at, end - at);
    ItemReader reader(line, name);
    stock.push_back(reader.AtEnd() ? std::string() : std::string(reader.ReadItemView()));
    at = end + 1;
  }
  return stock;
}

class Importer {
 public:
  Importer(FileSystem& files, const ImportRequest& request, const std::function<void(const std::string&)>& print)
      : files_(files),
        request_(request),
        print_(print),
        config_(ReadShopConfig(files, ConfigScope::kThroughFieldNames)),
        charset_(ReadShopSettings(files).TextCharset()) {}

  int Run() {
    // The catalog has a field 1 (the stock number) to match and convert.
    if (config_.FieldCount < 1) {
      throw ShopError(kInvalidArgument, "FieldCount in bazaro.ini is below 1: no column to import into.");
    }
    // The export and the catalog are the staff's files: theirs to own, and
    // a catalog kept behind a link stays so (the name is replaced).
    std::string text = files_.ReadStaffFile(request_.csv_path);
    std::vector<CsvFault> faults;
    std::vector<CsvRow> rows = ReadCsvRows(text, faults);
    if (!rows.empty()) headings_ = rows.front().fields;
    for (const CsvFault& fault : faults) Fault(fault.line, fault.column, fault.message);
    if (rows.empty()) {
      if (faults.empty()) Fault(1, 0, "no header row: the file is empty");
      return Refused("nothing written");
    }
    if (!MatchColumns(rows.front())) return Refused("nothing written");
    std::vector<std::vector<std::string>> records;
    std::vector<size_t> record_lines;  // the CSV line of each record
    size_t empty_rows = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
      const CsvRow& row = rows[r];
      bool empty = true;
      for (const std::string& field : row.fields) empty = empty && Trimmed(field).empty();
      if (empty) {
        ++empty_rows;
        continue;
      }
      records.push_back(Convert(row));
      record_lines.push_back(row.line);
    }
    if (records.empty() && faults_ == 0) Fault(rows.front().line, 0, "no rows below the header");
    if (records.size() > kMaxRecords) {
      Fault(record_lines[kMaxRecords], 0, "more than 32,767 rows: item numbers reach no further");
    }
    // One good, one line: a stock number on two lines fails the shop's check.
    std::map<std::string, size_t> first_line;
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string& stock = records[i][1];
      if (stock.empty()) continue;
      auto [first, fresh] = first_line.emplace(stock, record_lines[i]);
      if (!fresh) {
        Fault(record_lines[i], columns_[1] + 1, "stock number " + Quoted(stock) + " stands on line " +
                                                    std::to_string(first->second) + " already");
      }
    }
    if (empty_rows > 0) {
      Say(request_.csv_name + ": " + std::to_string(empty_rows) + (empty_rows == 1 ? " empty row" : " empty rows") +
          " left out");
    }
    if (faults_ > 0) return Refused("nothing written");

    std::string bytes;
    std::vector<std::string> lines;
    for (const std::vector<std::string>& record : records) {
      std::string line;
      for (int k = 1; k <= config_.FieldCount; ++k) {
        if (k > 1) line += ',';
        line += CatalogItem(record[static_cast<size_t>(k)]);
      }
      bytes += line + "\r\n";
      lines.push_back(std::move(line));
    }
    std::optional<std::string> old = files_.ReadStaffFileIfPresent(config_.CatalogPath);
    std::string old_bytes = old.value_or("");
    if (!CartsStayWhole(old_bytes, records)) {
      if (!request_.force) {
        return Refused("nothing written; --force writes the catalog all the same");
      }
      Say("--force: written all the same; those cart lines now hold other goods");
    }
    Changes changes = Compare(old_bytes, lines);
    std::string counts = std::to_string(records.size()) + (records.size() == 1 ? " record" : " records") + " (" +
                         std::to_string(changes.changed) + " changed, " + std::to_string(changes.added) +
                         " added, " + std::to_string(changes.removed) + " removed)";
    if (request_.dry_run) {
      Say("would write " + config_.CatalogPath + ": " + counts + "; nothing written (--dry-run)");
      return 0;
    }
    files_.ReplaceDurably(config_.CatalogPath, bytes, FileTrust::kStaffFile);
    Say("wrote " + config_.CatalogPath + ": " + counts);
    return 0;
  }

 private:
  struct Changes {
    size_t changed = 0;
    size_t added = 0;
    size_t removed = 0;
  };

  void Say(const std::string& line) { print_(line); }

  void Fault(size_t line, size_t column, const std::string& message) {
    ++faults_;
    std::string where = request_.csv_name + ":" + std::to_string(line) + ": ";
    if (column > 0) where += ColumnName(column) + ": ";
    Say(where + message);
  }

  int Refused(const std::string& message) {
    Say("import-catalog: " + message);
    return 1;
  }

  // "column 3 (Price)", the heading as the header row has it.
  std::string ColumnName(size_t column) const {
    std::string name = "column " + std::to_string(column);
    if (column <= headings_.size() && !Trimmed(headings_[column - 1]).empty()) {
      name += " (" + std::string(Trimmed(headings_[column - 1])) + ")";
    }
    return name;
  }

  // Finds each field name's column in the header row, ignoring letter case
  // and blanks around. False (faults named) when one has none or two.
  bool MatchColumns(const CsvRow& header) {
    headings_ = header.fields;
    columns_.assign(static_cast<size_t>(config_.FieldCount) + 1, 0);
    std::vector<bool> used(headings_.size(), false);
    bool sound = true;
    for (int k = 1; k <= config_.FieldCount; ++k) {
      std::string_view wanted = Trimmed(config_.FieldNames[static_cast<size_t>(k)]);
      std::vector<size_t> found;
      for (size_t c = 0; c < headings_.size(); ++c) {
        if (EqualIgnoringCase(Trimmed(headings_[c]), wanted)) found.push_back(c);
      }
      if (found.empty()) {
        Fault(header.line, 0, "no column is headed " + Quoted(wanted) + ", field " + std::to_string(k) +
                                  " of the catalog in bazaro.ini");
        sound = false;
      } else if (found.size() > 1) {
        Fault(header.line, found[1] + 1, "a second column headed " + Quoted(wanted) + ", as column " +
                                             std::to_string(found[0] + 1) + " is");
        sound = false;
      } else {
        columns_[static_cast<size_t>(k)] = found[0];
        used[found[0]] = true;
      }
    }
    if (!sound) return false;
    for (size_t c = 0; c < headings_.size(); ++c) {
      if (!used[c]) Say(request_.csv_name + ":" + std::to_string(header.line) + ": " + ColumnName(c + 1) +
                        " is no field of the catalog: left out");
    }
    return true;
  }

  // The row's values in catalog form, by field number (1 to FieldCount).
  std::vector<std::string> Convert(const CsvRow& row) {
    std::vector<std::string> record(static_cast<size_t>(config_.FieldCount) + 1);
    for (int k = 1; k <= config_.FieldCount; ++k) {
      size_t column = columns_[static_cast<size_t>(k)];
      if (column >= row.fields.size()) {
        Fault(row.line, column + 1, "missing: the row has " + std::to_string(row.fields.size()) +
                                        (row.fields.size() == 1 ? " column" : " columns"));
        continue;
      }
      std::string value(Trimmed(row.fields[column]));
      auto note = [&](const std::string& what) {
        Say(request_.csv_name + ":" + std::to_string(row.line) + ": " + ColumnName(column + 1) + ": " + what);
      };
      if (value.find('"') != std::string::npos) {
        for (char& c : value) c = c == '"' ? '\'' : c;
        note("a double quote stored as ' (the catalog has no way to hold one)");
      }
      if (value.find_first_of("\r\n") != std::string::npos) {
        std::string one_line;
        for (size_t i = 0; i < value.size(); ++i) {
          if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
          one_line += value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
        }
        value = std::move(one_line);
        note("a line end stored as a blank (a catalog record is one line)");
      }
      // An export in another character set than the shop's would show
      // garbled and never be found.
      if (!IsWellFormed(value, charset_)) {
        Fault(row.line, column + 1, Quoted(value) + " is no well-formed " + std::string(CharsetName(charset_)) +
                                        ", the shop's character set (bazaro.conf)");
        continue;
      }
      // Upper case as the searches compare, in the shop's character set.
      if (k <= 2) value = UpperCase(value, charset_);
      if (k == 3) {
        std::string why;
        std::optional<std::string> price = PlainPrice(value, why);
        if (!price) {
          Fault(row.line, column + 1, Quoted(value) + " " + why);
          continue;
        }
        value = std::move(*price);
      }
      record[static_cast<size_t>(k)] = std::move(value);
    }
    return record;
  }

  // Carts name goods by line number: each cart line must find the same
  // stock number on its line after the import. A line past the old
  // catalog's end held nothing and may take anything. False (each moved
  // cart line named) when some cart line would now name other goods.
  bool CartsStayWhole(const std::string& old_bytes, const std::vector<std::vector<std::string>>& records) {
    std::vector<std::string> old_stock = StockNumbers(old_bytes, config_.CatalogPath);
    std::string catalog = config_.CatalogPath;
    if (catalog.substr(0, 2) == "./") catalog.erase(0, 2);
    std::vector<std::string> names = files_.ListFiles(".", "*.txt");
    std::sort(names.begin(), names.end());
    size_t carts = 0;
    for (const std::string& name : names) {
      if (name == catalog || ParseShopFileName(name).kind != ShopFileKind::kCart) continue;
      std::optional<CartContents> cart = ReadCartIfPresent(files_, name);
      if (!cart) continue;
      bool moved = false;
      for (const CartLine& line : cart->lines) {
        size_t number = LinesBefore(LeadingNumber(line.item.text)) + 1;
        if (number > old_stock.size()) continue;
        const std::string& was = old_stock[number - 1];
        if (number <= records.size() && records[number - 1][1] == was) continue;
        std::string now = number <= records.size() ? "now " + Quoted(records[number - 1][1]) : "now no line";
        Say(name + ": item " + std::to_string(number) + " holds " + Quoted(was) + ", " + now);
        moved = true;
      }
      carts += moved;
    }
    if (carts > 0) {
      Say("import-catalog: " + std::to_string(carts) + (carts == 1 ? " cart points" : " carts point") +
          " to lines whose stock number changes");
    }
    return carts == 0;
  }

  // Counts the lines that change; with --dry-run names each one.
  Changes Compare(const std::string& old_bytes, const std::vector<std::string>& lines) {
    std::vector<std::string> old_lines;
    for (size_t at = 0; at < old_bytes.size();) {
      size_t end = old_bytes.find('\n', at);
      if (end == std::string::npos) end = old_bytes.size();
      std::string line = old_bytes.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      old_lines.push_back(std::move(line));
      at = end + 1;
    }
    Changes changes;
    const std::string& path = config_.CatalogPath;
    for (size_t i = 0; i < std::max(old_lines.size(), lines.size()); ++i) {
      std::string where = path + ":" + std::to_string(i + 1) + ": ";
      if (i >= old_lines.size()) {
        ++changes.added;
        if (request_.dry_run) Say(where + "new  " + lines[i]);
      } else if (i >= lines.size()) {
        ++changes.removed;
        if (request_.dry_run) Say(where + "gone " + old_lines[i]);
      } else if (old_lines[i] != lines[i]) {
        ++changes.changed;
        if (request_.dry_run) {
          Say(where + "was  " + old_lines[i]);
          Say(where + "now  " + lines[i]);
        }
      }
    }
    return changes;
  }

  FileSystem& files_;
  const ImportRequest& request_;
  const std::function<void(const std::string&)>& print_;
  ShopConfig config_;
  Charset charset_;
  std::vector<std::string> headings_;
  std::vector<size_t> columns_;  // by field number: the column (0-based) of its values
  size_t faults_ = 0;
};

}  // namespace

int ImportCatalog(FileSystem& files, const ImportRequest& request,
                  const std::function<void(const std::string&)>& print) {
  return Importer(files, request, print).Run();
}

}  // namespace bazaro::admin
