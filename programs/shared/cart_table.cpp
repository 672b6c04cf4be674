/*
 * Writes the HTML cart table one element per line through Page::SendLine. SendCartHead opens the
 * table and writes the heading row, SendCartRow writes one item row, and SendCartTotal writes the
 * total row and closes the table, so callers send them in that order. The two head forms differ in
 * tag nesting and in the fifth heading, Each or Base$.
 */
#include "programs/shared/cart_table.h"

#include "runtime/response.h"

namespace bazaro {

namespace {

// A cell of a data or total row: the font tag outside the centring.
std::string Cell(std::string_view content) {
  // The font tag wraps the centring here, as in the kBase head; the kEach head nests the other
  // way.
  return "<td><font size=\"-1\"><center><b>" + std::string(content) + "</b></center></font></td>";
}

// A money cell: "$" and the formatted amount.
std::string MoneyCell(std::string_view amount) {
  std::string money = "$";
  money += amount;
  return Cell(money);
}

}  // namespace

void SendCartHead(Page& page, const ShopConfig& config, CartHead form) {
  page.SendLine("<table border=5 width=100% bgcolor=\"C0FFFF\">");
  page.SendLine("<tr>");
  if (form == CartHead::kEach) {
    page.SendLine("<td><center><b><font color=\"red\" size=\"-1\">Item#</font></b></center></td>");
    for (int i : {1, 2}) {
      page.SendLine("<td><center><b><font size=\"-1\">" + config.FieldNames[i] + "</font></b></center></td>");
    }
    for (const char* heading : {"Qty", "Each", "Net"}) {
      page.SendLine("<td><center><b><font size=\"-1\">" + std::string(heading) + "</font></b></center></td>");
    }
  } else {
    page.SendLine("<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>");
    // FieldNames 1 and 2 head the columns that SendCartRow fills from record fields 1 and 2.
    for (int i : {1, 2}) page.SendLine(Cell(config.FieldNames[i]));
    for (const char* heading : {"Qty", "Base$", "Net"}) page.SendLine(Cell(heading));
  }
  page.SendLine("</tr>");
}

void SendCartRow(Page& page, const UserText& item, const CatalogRecord& record, const UserText& quantity,
                 double unit_price, double net, MoneyFormat format) {
  page.SendLine("<tr width=100%>");
  page.SendLine("<td><font size=\"-1\" color=\"red\"><center><b>" + item + "</b></center></font></td>");
  page.SendLine(Cell(record[1]));
  page.SendLine(Cell(record[2]));
  page.SendLine("<td><font size=\"-1\"><center><b>" + quantity + "</b></center></font></td>");
  // format gives the amount without a dollar sign, and MoneyCell puts the "$" in front.
  page.SendLine(MoneyCell(format(unit_price)));
  page.SendLine(MoneyCell(format(net)));
  page.SendLine("</tr>");
}

void SendCartTotal(Page& page, std::string_view formatted_total) {
  page.SendLine("<tr>");
  // The note spans four columns, so "Total" sits fifth and the amount sixth, under the Each or
  // Base$ and Net headings.
  page.SendLine(
      "<td colspan=4><font size=\"-1\"><center><b>Tax and Shipping may apply.</b></center></font></td>");
  page.SendLine(Cell("Total"));
  page.SendLine(MoneyCell(formatted_total));
  page.SendLine("</table>");
}

// Both overloads format with AmountFormat and pass through the string_view form, so all three
// write the same bytes for the same amount.
void SendCartTotal(Page& page, double total) { SendCartTotal(page, AmountFormat(total)); }

void SendCartTotal(Page& page, const Currency& total) { SendCartTotal(page, AmountFormat(total)); }

}  // namespace bazaro
