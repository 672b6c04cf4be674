// dbpeek: one catalog record, chosen by its item number, as a one-row table
// with every field under its heading.
#include "programs/shared/shop_main.h"
#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/catalog.h"
#include "text/numbers.h"
#include "shopdata/shop_config.h"

namespace bazaro {
namespace {

void LookUpRecord() {
  ShopConfig config = ReadShopConfig(ConfigScope::kAllItems, SetAdminEmail);
  SendLine(std::string_view("<center><h3>Database Lookup</h3></center>"));
  double n = LeadingNumber(GetFormField("field1").text());
  int16_t shown = ToInt16(n);

  ItemReader catalog(config.CatalogPath, FileTrust::kStaffFile);
  SendLine(std::string_view("<table border=5 width=100% bgcolor=\"C0FFFF\">"));
  SendLine(std::string_view("<tr>"));
  SendLine(std::string_view("<td><center><b><font size=\"-1\" color=\"red\">Item#</font></b></center></td>"));
  for (int i = 1; i <= config.FieldCount; ++i) {
    SendLine("<td><font size=\"-1\"><center><b>" + config.FieldNames[i] + "</b></center></font></td>");
  }
  SendLine(std::string_view("</tr>"));

  CatalogRecord record;
  if (ReadCatalogRecordAtLine(catalog, config.FieldCount, n, record, /*end_test=*/true)) {
    SendLine(std::string_view("<tr width=100%>"));
    SendLine("<td><center><b><font size=\"-1\" color=\"red\">" + std::to_string(shown) +
             "</font></b></center></td>");
    for (int i = 1; i <= config.FieldCount; ++i) {
      SendLine("<td><font size=\"-1\"><center><b>" + record[i] + "</b></center></font></td>");
    }
    SendLine(std::string_view("</tr>"));
    SendLine(std::string_view("</table>"));
  }
  catalog.Close();
  SendLine(std::string_view("<center><b>Press BACK key of Browser to exit.</b></center>"));
  SendFooter();
}

}  // namespace
}  // namespace bazaro

int main() {
  return bazaro::ShopMain({"DBPEEK", bazaro::kWhitePage, "", bazaro::LookUpRecord});
}
