#include "programs/bazaro-admin/shop_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "files/file_system.h"
#include "programs/bazaro-admin/shared_folder_check.h"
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
constexpr const char* kConfigFile = kShopConfigFile;
constexpr const char* kPastEnd = "\"Read past the end of the file\"";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The items of one file read with the programs' ItemReader, each with the
// line it stands on and how it ended.
class ItemWalk {
 public:
  struct Item {
    std::string value;
    bool quoted = false;
    size_t line = 0;           // where the item begins
    bool ends_line = false;    // a line end (or the end of the file) ended it
    bool unclosed = false;     // an opening quote with no closing one
    bool spans_lines = false;  // a quoted item holding a line end
    std::string after_quote;   // what stands between the closing quote and the separator, passed over
  };

  explicit ItemWalk(std::string text, const std::string& name) : text_(std::move(text)), reader_(text_, name) {
    line_starts_.push_back(0);
    for (const char* p = text_.data(); (p = static_cast<const char*>(
                                            std::memchr(p, '\n', text_.data() + text_.size() - p)));) {
      ++p;
      line_starts_.push_back(static_cast<size_t>(p - text_.data()));
    }
  }

  bool AtEnd() { return reader_.AtEnd(); }
  // The line the reader stands on; at the end of a file whose last line
  // ends, that last line.
  size_t LineHere() const {
    size_t offset = reader_.Offset();
    if (offset > 0 && offset >= text_.size() && text_.back() == '\n') --offset;
    return LineAt(offset);
  }

  Item Next() {
    Item item;
    size_t start = reader_.Offset();
    size_t first = start;
    while (first < text_.size() && IsBlank(text_[first])) ++first;
    item.line = LineAt(first);
    if (first < text_.size() && text_[first] == '"') {
      size_t close = text_.find('"', first + 1);
      item.unclosed = close == std::string::npos;
      item.spans_lines = !item.unclosed && text_.find('\n', first + 1) < close;
      if (!item.unclosed) {
        size_t separator = std::min(text_.find_first_of(",\n", close + 1), text_.size());
        item.after_quote = text_.substr(close + 1, separator - close - 1);
        while (!item.after_quote.empty() && (IsBlank(item.after_quote.back()) || item.after_quote.back() == '\r')) {
          item.after_quote.pop_back();
        }
        size_t lead = 0;
        while (lead < item.after_quote.size() && IsBlank(item.after_quote[lead])) ++lead;
        item.after_quote.erase(0, lead);
      }
    }
    item.value = std::string(reader_.ReadItemView(&item.quoted));
    size_t end = reader_.Offset();
    item.ends_line = end >= text_.size() || text_[end - 1] == '\n';
    return item;
  }

 private:
  size_t LineAt(size_t offset) const {
    return static_cast<size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) -
                               line_starts_.begin());
  }

  std::string text_;
  ItemReader reader_;
  std::vector<size_t> line_starts_;
};

class Checker {
 public:
  explicit Checker(FileSystem& files) : files_(files) {}

  CheckReport Run(bool shared_folder_only) {
    if (!shared_folder_only) {
      CheckPageSettings();
      std::optional<int> field_count = CheckConfig();
      if (field_count && !report_.catalog_path.empty()) CheckCatalog(*field_count);
    }
    SharedFolderReport shared = CheckSharedFolder();
    report_.shared_mount = shared.mount;
    for (std::string& problem : shared.problems) Add(shared.folder, 0, std::move(problem));
    for (std::string& unknown : shared.unknown) report_.notes.push_back(shared.folder + ": " + unknown);
    return std::move(report_);
  }

 private:
  void Add(const std::string& file, size_t line, std::string message) {
    report_.problems.push_back({file, line, std::move(message)});
  }

  // bazaro.conf (every line the programs pass over or refuse) and
  // page-head.htm (too long, or unreadable); the charset named is the one
  // the catalog's letters are checked in.
  void CheckPageSettings() {
    if (std::optional<std::string> text = ReadPageFile(kSettingsFile, kMaxSettingsFile)) {
      std::vector<SettingsProblem> problems;
      charset_ = ParseShopSettings(*text, problems).TextCharset();
      for (SettingsProblem& problem : problems) {
        if (problem.stops_pages) problem.message += ": every page fails";
        Add(kSettingsFile, problem.line, std::move(problem.message));
      }
    }
    ReadPageFile(kPageHeadFile, kMaxPageHead);
  }

  // The file's bytes as the programs read them; empty when there is none,
  // and (with a problem) when the programs would refuse it.
  std::optional<std::string> ReadPageFile(const char* name, size_t limit) {
    std::optional<std::string> text;
    try {
      text = files_.ReadStaffFileIfPresent(name, limit);
    } catch (const ShopError& error) {
      Add(name, 0, "cannot be read: every page fails with " + Quoted(error.description()));
      return std::nullopt;
    }
    if (text && text->size() > limit) {
      Add(name, 0, "longer than " + std::to_string(limit / 1024) + " KiB: every page fails");
      return std::nullopt;
    }
    return text;
  }

  // The next item of bazaro.ini, or empty (and a problem) when the file
  // ends first or an item's quote is never closed.
  std::optional<ItemWalk::Item> NextSetting(ItemWalk& walk, const std::string& what, const char* consequence) {
    if (walk.AtEnd()) {
      Add(kConfigFile, walk.LineHere(), "the file ends before " + what + ": " + consequence);
      return std::nullopt;
    }
    ItemWalk::Item item = walk.Next();
    if (item.unclosed) {
      Add(kConfigFile, item.line, "the double quote in front of " + what +
                                      " is never closed: the rest of the file reads as this one item");
      return std::nullopt;
    }
    // Every setting stands alone on its line: a comma outside quotes splits
    // it, and every later setting is read one item off.
    if (!item.ends_line) {
      Add(kConfigFile, item.line, "a comma outside double quotes splits " + what +
                                      ": every later setting reads as the wrong one; put it in double quotes");
      return std::nullopt;
    }
    return item;
  }

  // A count item read as ReadShopConfig reads it (a 16-bit number) and held
  // to its range; empty (and a problem) when it is no good.
  std::optional<int> Count(const ItemWalk::Item& item, const char* name, int low, int high) {
    std::optional<double> number = WholeTextNumber(item.value);
    if (!number) {
      Add(kConfigFile, item.line, std::string(name) + " " + Quoted(item.value) + " is not a number");
      return std::nullopt;
    }
    double whole = std::nearbyint(*number);
    if (whole < low || whole > high) {
      Add(kConfigFile, item.line, std::string(name) + " is " + item.value + ": it must be " +
                                      std::to_string(low) + " to " + std::to_string(high));
      return std::nullopt;
    }
    return static_cast<int>(whole);
  }

  // Walks bazaro.ini in the programs' order. Returns FieldCount when the
  // catalog can be checked against it.
  std::optional<int> CheckConfig() {
    std::string text;
    try {
      text = files_.ReadStaffFile(kConfigFile);
    } catch (const ShopError& error) {
      Add(kConfigFile, 0, error.description());
      return std::nullopt;
    }
    ItemWalk walk(std::move(text), kConfigFile);
    const char* every_page = "every page fails with \"Read past the end of the file\"";
    std::optional<ItemWalk::Item> home = NextSetting(walk, "the home page URL", every_page);
    if (!home) return std::nullopt;
    if (!IsHomePageUrl(home->value)) {
      Add(kConfigFile, home->line, "the home page URL " + Quoted(home->value) +
                                       " is neither a path (/bazaro.htm) nor an http:// or https:// URL: "
                                       "the Home Page links lead nowhere");
    }
    std::optional<ItemWalk::Item> admin = NextSetting(walk, "the administrator's address", every_page);
    if (!admin) return std::nullopt;
    if (admin->value.find('@') == std::string::npos) {
      Add(kConfigFile, admin->line, "the administrator's address " + Quoted(admin->value) +
                                        " has no @: the error pages name no one to write to");
    }
    if (!NextSetting(walk, "the fax number", every_page)) return std::nullopt;
    std::optional<ItemWalk::Item> catalog = NextSetting(walk, "the catalog path", every_page);
    if (!catalog) return std::nullopt;
    std::optional<ItemWalk::Item> field_item = NextSetting(walk, "FieldCount", every_page);
    if (!field_item) return std::nullopt;
    std::optional<int> field_count = Count(*field_item, "FieldCount", 1, kMaxFields);
    if (!field_count) return std::nullopt;
    for (int i = 1; i <= *field_count; ++i) {
      if (!NextSetting(walk, "field name " + std::to_string(i) + " of " + std::to_string(*field_count), every_page)) {
        return std::nullopt;
      }
    }

    if (catalog->value.empty()) {
      Add(kConfigFile, catalog->line, "the catalog path is empty");
    } else {
      report_.catalog_path = catalog->value;
      catalog_line_ = catalog->line;
    }

    const char* most_pages = "every page but ordpost and dbscan fails with \"Read past the end of the file\"";
    std::optional<ItemWalk::Item> card_item = NextSetting(walk, "CardTypeCount", most_pages);
    if (!card_item) return field_count;
    std::optional<int> card_types = Count(*card_item, "CardTypeCount", 0, kMaxCardTypes);
    if (!card_types) return field_count;
    for (int i = 1; i <= *card_types; ++i) {
      std::string what = "card type name " + std::to_string(i) + " of " + std::to_string(*card_types);
      if (!NextSetting(walk, what, most_pages)) return field_count;
    }
    // Whatever follows the last card type is never read: a count too small.
    size_t unread = 0;
    size_t first_unread = 0;
    while (!walk.AtEnd()) {
      ItemWalk::Item item = walk.Next();
      if (item.value.empty() && !item.quoted) continue;
      if (unread++ == 0) first_unread = item.line;
    }
    if (unread > 0) {
      Add(kConfigFile, first_unread, std::to_string(unread) + (unread == 1 ? " item" : " items") +
                                         " after the last card type never read: CardTypeCount is " +
                                         std::to_string(*card_types));
    }
    return field_count;
  }

  void CheckCatalog(int field_count) {
    const std::string& path = report_.catalog_path;
    std::string text;
    try {
      text = files_.ReadStaffFile(path);
    } catch (const ShopError& error) {
      Add(kConfigFile, catalog_line_, "the catalog " + Quoted(path) + " cannot be read: " + error.description());
      return;
    }
    report_.catalog_checked = true;
    ItemWalk walk(std::move(text), path);
    size_t items = 0;        // items of the current line so far
    size_t record_line = 0;  // the line the current record begins on
    std::vector<Problem> line_problems;
    std::map<std::string, size_t> stock_lines;  // stock number -> the line it first stands on
    std::string stock;
    while (!walk.AtEnd()) {
      ItemWalk::Item item = walk.Next();
      if (items++ == 0) record_line = item.line;
      if (item.unclosed) {
        Add(path, item.line, "a double quote is never closed: the rest of the file reads as one item");
        ++report_.records;
        return;
      }
      if (item.spans_lines) {
        Add(path, item.line, "a quoted item runs over the line end: every later line number is off by one");
      }
      if (items <= static_cast<size_t>(field_count)) CheckField(path, item, items, line_problems);
      if (items == 1) stock = item.value;
      if (!item.ends_line) continue;

      if (++report_.records == kMaxRecords + 1) {
        Add(path, record_line, "more than 32,767 records: an item number above 32,767 fails with "
                               "\"Number too large for its type\"");
      }
      if (items == 1 && !item.quoted && item.value.empty()) {
        if (walk.AtEnd() && field_count >= 2) {
          Add(path, record_line, std::string("blank line at the end: every search fails with ") + kPastEnd);
        } else {
          Add(path, record_line, "blank line: it reads as an empty item and shifts every later record of a search");
        }
      } else if (items == static_cast<size_t>(field_count)) {
        for (Problem& problem : line_problems) report_.problems.push_back(std::move(problem));
        // Carts and orders name an item by its line: a stock number on two
        // lines is one good sold under two numbers, or a line copied by mistake.
        if (!stock.empty()) {
          auto [first, fresh] = stock_lines.emplace(stock, record_line);
          if (!fresh) {
            Add(path, record_line, "stock number " + Quoted(stock) + " stands on line " +
                                       std::to_string(first->second) + " already");
          }
        }
      } else {
        std::string message = std::to_string(items) + (items == 1 ? " item" : " items") + ", FieldCount is " +
                              std::to_string(field_count);
        if (items > static_cast<size_t>(field_count)) {
          message += ": an item that holds a comma must stand in double quotes";
        }
        Add(path, record_line, message);
      }
      // A line of the wrong length has its fields out of place: its count
      // is the one problem named.
      line_problems.clear();
      items = 0;
    }
  }

  // Fields 1 and 2 are searched in upper case; field 3 is the price.
  void CheckField(const std::string& path, const ItemWalk::Item& item, size_t field,
                  std::vector<Problem>& problems) {
    auto add = [&](std::string message) { problems.push_back({path, item.line, std::move(message)}); };
    if (item.quoted && !item.after_quote.empty()) {
      if (item.after_quote.front() == '"') {
        add("field " + std::to_string(field) + ": a doubled quote ends the item at " + Quoted(item.value) +
            " and the rest is lost; the catalog has no escape for a double quote, write ' instead");
      } else {
        add("field " + std::to_string(field) + ": " + Quoted(item.after_quote) +
            " after the closing quote is passed over");
      }
    }
    if (field <= 2) {
      if (!IsWellFormed(item.value, charset_)) {
        add("field " + std::to_string(field) + " " + Quoted(item.value) +
            " is no well-formed UTF-8: it shows garbled and only its well-formed parts are found");
      } else if (UpperCase(item.value, charset_) != item.value) {
        add("field " + std::to_string(field) + " " + Quoted(item.value) +
            " has lower-case letters: searches never find them");
      }
    } else if (field == 3) {
      if (!StartsWithNumber(item.value)) {
        add("price " + Quoted(item.value) + " does not start with a number: it reads as 0");
      } else if (item.value.find(',') != std::string::npos) {
        add("price " + Quoted(item.value) + " reads as " + NumberText(LeadingNumber(item.value)) +
            ": a comma ends the number");
      } else if (double price = LeadingNumber(item.value); price < 0) {
        add("price " + Quoted(item.value) + " is below zero: a cart holding the item totals less");
      } else if (price == 0) {
        add("price " + Quoted(item.value) + " is zero: the item is given away");
      } else if (!IsPlainNumber(item.value)) {
        add("price " + Quoted(item.value) + " is not a plain number: it reads as " + NumberText(price));
      }
    }
  }

  // Blanks, an optional sign, then a digit (or a point and a digit).
  static bool StartsWithNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && IsDigit(text[i])) return true;
    return i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1]);
  }

  // Digits with at most one decimal point, blanks around them: what a price
  // must be, nothing the reading would cut short.
  static bool IsPlainNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < text.size() && !IsBlank(text[i]); ++i) {
      if (IsDigit(text[i])) {
        ++digits;
      } else if (text[i] == '.' && !point) {
        point = true;
      } else {
        return false;
      }
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    return digits > 0 && i == text.size();
  }

  // A path of this site ("/bazaro.htm") or an http:// or https:// URL with
  // a host; no blanks or control characters anywhere.
  static bool IsHomePageUrl(std::string_view url) {
    if (url.empty()) return false;
    for (char c : url) {
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    }
    if (url[0] == '/') return url.size() == 1 || url[1] != '/';
    for (std::string_view scheme : {"http://", "https://"}) {
      if (url.size() > scheme.size() && EqualIgnoringCase(url.substr(0, scheme.size()), scheme)) {
        return url[scheme.size()] != '/';
      }
    }
    return false;
  }

  FileSystem& files_;
  CheckReport report_;
  size_t catalog_line_ = 0;
  Charset charset_ = Charset::kWindows1252;
};

}  // namespace

CheckReport CheckShop(FileSystem& files, bool shared_folder_only) {
  return Checker(files).Run(shared_folder_only);
}

std::string ProblemLine(const Problem& problem) {
  if (problem.line == 0) return problem.file + ": " + problem.message;
  return problem.file + ":" + std::to_string(problem.line) + ": " + problem.message;
}

}  // namespace bazaro::admin
