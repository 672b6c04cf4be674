// dbpeek: one catalog record, chosen by its item number, as a one-row table
// with every field under its heading.
#include "programs/dbpeek/dbpeek.h"

#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/catalog.h"
#include "shopdata/shop_config.h"
#include "text/numbers.h"

namespace bazaro {
namespace {

void LookUpRecord(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  ShopConfig config = ReadShopConfig(files, ConfigScope::kAllItems, &context.admin_email);
  page.SendLine("<center><h3>Database Lookup</h3></center>");
  // Text that does not begin with a number reads as 0, and any fraction is kept for the catalog
  // lookup.
  double n = LeadingNumber(context.GetFormField("field1").text());
  // Only the Item# cell uses this 16-bit value: 3.5 shows as 4 and 2.5 as 2, and 40000 fails here,
  // before the catalog is opened.
  int16_t shown = ToInt16(n);

  ItemReader catalog(files, config.CatalogPath, FileTrust::kStaffFile);
  page.SendLine("<table border=5 width=100% bgcolor=\"C0FFFF\">");
  page.SendLine("<tr>");
  page.SendLine("<td><center><b><font size=\"-1\" color=\"red\">Item#</font></b></center></td>");
  // Column headings come from the settings, numbered from 1 to FieldCount.
  for (int i = 1; i <= config.FieldCount; ++i) {
    page.SendLine("<td><font size=\"-1\"><center><b>" + config.FieldNames[i] + "</b></center></font></td>");
  }
  page.SendLine("</tr>");

  CatalogRecord record;
  // Item numbers below 1 give the first line. One line past the end raises an error; further past,
  // the end test reports no record, and the page goes on without the row or the closing table tag.
  if (ReadCatalogRecordAtLine(catalog, config.FieldCount, n, record, /*end_test=*/true)) {
    page.SendLine("<tr width=100%>");
    page.SendLine("<td><center><b><font size=\"-1\" color=\"red\">" + std::to_string(shown) +
             "</font></b></center></td>");
    for (int i = 1; i <= config.FieldCount; ++i) {
      page.SendLine("<td><font size=\"-1\"><center><b>" + record[i] + "</b></center></font></td>");
    }
    page.SendLine("</tr>");
    page.SendLine("</table>");
  }
  catalog.Close();
  page.SendLine("<center><b>Press BACK key of Browser to exit.</b></center>");
  page.SendFooter();
}

}  // namespace

const ProgramInfo kDbpeekProgram = {
    .title = "DBPEEK", .page_colour = kWhitePage, .admin_email = "", .main_procedure = LookUpRecord};

}  // namespace bazaro
