#include "programs/shared/search_page.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "runtime/frame.h"
#include "runtime/response.h"
#include "runtime/user_text.h"
#include "shopdata/catalog.h"
#include "shopdata/item_writer.h"
#include "shopdata/shop_files.h"
#include "text/letter_case.h"
#include "text/numbers.h"
#include "text/shop_error.h"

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

void SendCartForm(Page& page) {
  page.SendLine("<form action=\"cartplus.exe\" method=\"post\">");
  page.SendLine(
      "<b><font color=\"red\">Item# </font><font size=\"-1\">(not Stock#) </font></b>"
      "<input type=\"text\" name=\"field1\" value=\"\" size=16><b> Qty: </b>"
      "<input type=\"text\" name=\"field2\" value=\"\" size=4>");
  page.SendLine("<input type=\"submit\" value=\"Click to Add\">");
  page.SendLine("</form>");
}

void SendTableHead(Page& page, const ShopConfig& config) {
  page.SendLine("<table border=5 width=100% bgcolor=\"C0FFFF\">");
  page.SendLine("<tr>");
  page.SendLine("<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>");
  for (int i = 1; i <= config.FieldCount; ++i) {
    page.SendLine("<td><font size=\"-1\"><center><b>" + config.FieldNames[i] + "</b></center></font></td>");
  }
  page.SendLine("</tr>");
}

void SendRow(Page& page, const ShopConfig& config, double item, const CatalogRecord& record) {
  page.SendLine("<tr width=100%>");
  page.SendLine("<td><font size=\"-1\" color=\"red\"><center><b>" + NumberText(item) + "</b></center></font></td>");
  for (int i = 1; i <= config.FieldCount; ++i) {
    page.SendLine("<td><font size=\"-1\"><center><b>" + record[i] + "</b></center></font></td>");
  }
  page.SendLine("</tr>");
}

// The page is full: the record just read opens the next one, which skips
// the lines in front of it and counts on from `count`.
void SendNextPageForm(Page& page, const SearchStyle& style, const UserText& text, double item, int64_t count) {
  page.SendLine("<br>");
  page.SendLine("<table width=100%>");
  page.SendLine("<tr>");
  if (style.cart_form) {
    page.SendLine("<td><center>");
    SendCartForm(page);
    page.SendLine("</center></td>");
    page.SendLine("</tr>");
    page.SendLine("<tr>");
  }
  page.SendLine(style.bold_next_cell ? "<td><center><b>" : "<td><center>");
  page.SendLine("<form action=\"" + std::string(style.next_action) + "\" method=\"post\">");
  // Quoted, so that a search text with a blank comes back whole.
  page.SendLine("<input type=\"hidden\" value=\"" + text + "\" name=\"field1\">");
  page.SendLine("<input type=\"hidden\" value=" + SignedText(item - 1) + " name=\"field2\">");
  page.SendLine("<input type=\"hidden\" value=" + SignedText(count) + " name=\"field3\">");
  page.SendLine("<input type=\"submit\" value=\"" + std::string(style.next_button) + "\">");
  page.SendLine("</form>");
  page.SendLine(style.bold_next_cell ? "</b></center></td>" : "</center></td>");
  page.SendLine("</tr>");
  page.SendLine("</table>");
}

// Lists the records from line `item` + 1 on whose field 1 or 2 holds
// `text`, up to the 99th row of the page.
void SearchCatalog(Context& context, const SearchStyle& style, const ShopConfig& config, const std::string& text,
                   double item, int32_t start) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ItemReader catalog(files, config.CatalogPath, FileTrust::kStaffFile);
  size_t skip = LinesBefore(item + 1);  // the whole part of a positive item
  if (catalog.SkipLines(skip) < skip) Raise(kInputPastEnd);
  SendTableHead(page, config);

  UserText shown_text(text);
  ItemCounter counter(item, style.whole_item_numbers);
  int64_t count = start;
  bool shown = false;
  // A text that is no well-formed UTF-8 in a UTF-8 shop finds nothing: its
  // stray bytes could otherwise match parts of other characters.
  bool searchable = IsWellFormed(text, context.charset);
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
      page.SendLine("</table>");
      catalog.Close();
      SendNextPageForm(page, style, shown_text, counter.value(), count);
      return;
    }
    SendRow(page, config, counter.value(), record);
    shown = true;
  }

  page.SendLine("</table>");
  catalog.Close();
  page.SendLine("<br>");
  if (shown) {
    // Every earlier page broke on a record that this scan counted again.
    int64_t found = count - static_cast<int64_t>(std::floor(start / 100.0));
    page.SendLine("<center><b>Found " + std::to_string(found) + " possible matches</b></center>");
    if (style.cart_form) SendCartForm(page);
  } else if (style.log_not_found) {
    page.SendLine("<center><b>No match for <font color=\"red\">" + shown_text + "</font> was found ...</b></center>");
    // One line per search, whatever the caller typed; a long text is cut, the
    // search itself used all of it.
    ItemWriter log(files, kNotFoundLog, ItemWriter::Mode::kAppend);
    log.WriteItems({Item::CallerLine(std::string_view(text).substr(0, kLoggedSearchText))});
  } else {
    page.SendLine("<center><b>No match for " + shown_text + " was found ...</b></center>");
  }
}

}  // namespace

void SearchPage(Context& context, const SearchStyle& style) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, style.config_scope, &context.admin_email);
  page.SendLine(style.heading);
  UserText field1 = context.GetFormField("field1");
  double item = LeadingNumber(context.GetFormField("field2").text());
  if (style.whole_item_numbers) item = ToInt16(item);
  int32_t start = ToInt32(LeadingNumber(context.GetFormField("field3").text()));
  if (CharacterCount(field1.text(), context.charset) >= 2) {
    SearchCatalog(context, style, config, UpperCase(field1.text(), context.charset), item, start);
  }
  page.SendLine("<center><b>Click here for <a href=\"" + config.HomePageUrl + "\">Home Page</a></b></center>");
  page.SendFooter();
}

}  // namespace bazaro
