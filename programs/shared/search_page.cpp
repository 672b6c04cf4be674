#include "programs/shared/search_page.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "runtime/frame.h"
#include "runtime/response.h"
#include "text/shop_error.h"
#include "runtime/user_text.h"
#include "shopdata/catalog.h"
#include "shopdata/item_writer.h"
#include "shopdata/shop_files.h"
#include "text/letter_case.h"
#include "text/numbers.h"

namespace bazaro {

namespace {

// The most characters of a search text the not-found log keeps.
constexpr size_t kLoggedSearchText = 1000;

// The number of the record just read. bazaro counts in 16 bits and fails
// with the overflow error at record 32,768; dbscan counts in floating point.
class ItemCounter {
 public:
  ItemCounter(double start, bool whole) : value_(start), whole_(whole) {}
  void Next() {
    if (whole_ && value_ >= std::numeric_limits<int16_t>::max()) Raise(kOverflow);
    value_ += 1;
  }
  double value() const { return value_; }

 private:
  double value_;
  bool whole_;
};

bool Holds(const CatalogRecord& record, const std::string& text) {
  return record[1].find(text) != std::string::npos || record[2].find(text) != std::string::npos;
}

void SendCartForm() {
  SendLine(std::string_view("<form action=\"cartplus.exe\" method=\"post\">"));
  SendLine(std::string_view(
      "<b><font color=\"red\">Item# </font><font size=\"-1\">(not Stock#) </font></b>"
      "<input type=\"text\" name=\"field1\" value=\"\" size=16><b> Qty: </b>"
      "<input type=\"text\" name=\"field2\" value=\"\" size=4>"));
  SendLine(std::string_view("<input type=\"submit\" value=\"Click to Add\">"));
  SendLine(std::string_view("</form>"));
}

void SendTableHead(const ShopConfig& config) {
  SendLine(std::string_view("<table border=5 width=100% bgcolor=\"C0FFFF\">"));
  SendLine(std::string_view("<tr>"));
  SendLine(std::string_view("<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>"));
  for (int i = 1; i <= config.FieldCount; ++i) {
    SendLine("<td><font size=\"-1\"><center><b>" + config.FieldNames[i] + "</b></center></font></td>");
  }
  SendLine(std::string_view("</tr>"));
}

void SendRow(const ShopConfig& config, double item, const CatalogRecord& record) {
  SendLine(std::string_view("<tr width=100%>"));
  SendLine("<td><font size=\"-1\" color=\"red\"><center><b>" + NumberText(item) + "</b></center></font></td>");
  for (int i = 1; i <= config.FieldCount; ++i) {
    SendLine("<td><font size=\"-1\"><center><b>" + record[i] + "</b></center></font></td>");
  }
  SendLine(std::string_view("</tr>"));
}

// The page is full: the record just read opens the next one, which skips
// the lines in front of it and counts on from `count`.
void SendNextPageForm(const SearchStyle& style, const UserText& text, double item, int64_t count) {
  SendLine(std::string_view("<br>"));
  SendLine(std::string_view("<table width=100%>"));
  SendLine(std::string_view("<tr>"));
  if (style.cart_form) {
    SendLine(std::string_view("<td><center>"));
    SendCartForm();
    SendLine(std::string_view("</center></td>"));
    SendLine(std::string_view("</tr>"));
    SendLine(std::string_view("<tr>"));
  }
  SendLine(std::string_view(style.bold_next_cell ? "<td><center><b>" : "<td><center>"));
  SendLine("<form action=\"" + std::string(style.next_action) + "\" method=\"post\">");
  // Quoted, so that a search text with a blank comes back whole.
  SendLine("<input type=\"hidden\" value=\"" + text + "\" name=\"field1\">");
  SendLine("<input type=\"hidden\" value=" + SignedText(item - 1) + " name=\"field2\">");
  SendLine("<input type=\"hidden\" value=" + SignedText(count) + " name=\"field3\">");
  SendLine("<input type=\"submit\" value=\"" + std::string(style.next_button) + "\">");
  SendLine(std::string_view("</form>"));
  SendLine(std::string_view(style.bold_next_cell ? "</b></center></td>" : "</center></td>"));
  SendLine(std::string_view("</tr>"));
  SendLine(std::string_view("</table>"));
}

// Lists the records from line `item` + 1 on whose field 1 or 2 holds
// `text`, up to the 99th row of the page.
void SearchCatalog(const SearchStyle& style, const ShopConfig& config, const std::string& text, double item,
                   int32_t start) {
  ItemReader catalog(config.CatalogPath, FileTrust::kStaffFile);
  size_t skip = LinesBefore(item + 1);  // the whole part of a positive item
  if (catalog.SkipLines(skip) < skip) Raise(kInputPastEnd);
  SendTableHead(config);

  UserText shown_text(text);
  ItemCounter counter(item, style.whole_item_numbers);
  int64_t count = start;
  bool shown = false;
  // A text that is no well-formed UTF-8 in a UTF-8 shop finds nothing: its
  // stray bytes could otherwise match parts of other characters.
  bool searchable = IsWellFormed(text, ShopCharset());
  CatalogRecord record;
  while (searchable && !catalog.AtEnd()) {
    // Records of no items never end the scan: a 16-bit counter would run
    // into its overflow, a floating one forever.
    if (config.FieldCount < 1) Raise(style.whole_item_numbers ? kOverflow : kInvalidArgument);
    // Records that cannot hold the text are only counted.
    if (size_t passed = catalog.SkipRecordsWithout(text, config.FieldCount)) {
      while (passed-- > 0) counter.Next();
      continue;
    }
    ReadRecordItems(catalog, config.FieldCount, record);
    counter.Next();
    if (!Holds(record, text)) continue;
    if (count == std::numeric_limits<int32_t>::max()) Raise(kOverflow);
    ++count;
    if (count >= 100 && count % 100 == 0) {
      SendLine(std::string_view("</table>"));
      catalog.Close();
      SendNextPageForm(style, shown_text, counter.value(), count);
      return;
    }
    SendRow(config, counter.value(), record);
    shown = true;
  }

  SendLine(std::string_view("</table>"));
  catalog.Close();
  SendLine(std::string_view("<br>"));
  if (shown) {
    // Every earlier page broke on a record that this scan counted again.
    int64_t found = count - static_cast<int64_t>(std::floor(start / 100.0));
    SendLine("<center><b>Found " + std::to_string(found) + " possible matches</b></center>");
    if (style.cart_form) SendCartForm();
  } else if (style.log_not_found) {
    SendLine("<center><b>No match for <font color=\"red\">" + shown_text + "</font> was found ...</b></center>");
    // One line per search, whatever the caller typed; a long text is cut, the
    // search itself used all of it.
    ItemWriter log(kNotFoundLog, ItemWriter::Mode::kAppend);
    log.WriteItems({Item::CallerLine(std::string_view(text).substr(0, kLoggedSearchText))});
  } else {
    SendLine("<center><b>No match for " + shown_text + " was found ...</b></center>");
  }
}

}  // namespace

void SearchPage(const SearchStyle& style) {
  ShopConfig config = ReadShopConfig(style.config_scope, SetAdminEmail);
  SendLine(style.heading);
  UserText field1 = GetFormField("field1");
  double item = LeadingNumber(GetFormField("field2").text());
  if (style.whole_item_numbers) item = ToInt16(item);
  int32_t start = ToInt32(LeadingNumber(GetFormField("field3").text()));
  if (CharacterCount(field1.text(), ShopCharset()) >= 2) {
    SearchCatalog(style, config, UpperCase(field1.text(), ShopCharset()), item, start);
  }
  SendLine("<center><b>Click here for <a href=\"" + config.HomePageUrl + "\">Home Page</a></b></center>");
  SendFooter();
}

}  // namespace bazaro
