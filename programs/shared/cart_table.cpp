#include "programs/shared/cart_table.h"

#include "runtime/response.h"

namespace bazaro {

namespace {

// A cell of a data or total row: the font tag outside the centring.
std::string Cell(std::string_view content) {
  return "<td><font size=\"-1\"><center><b>" + std::string(content) + "</b></center></font></td>";
}

// A money cell: "$" and the formatted amount.
std::string MoneyCell(std::string_view amount) {
  std::string money = "$";
  money += amount;
  return Cell(money);
}

}  // namespace

void SendCartHead(const ShopConfig& config, CartHead form) {
  SendLine(std::string_view("<table border=5 width=100% bgcolor=\"C0FFFF\">"));
  SendLine(std::string_view("<tr>"));
  if (form == CartHead::kEach) {
    SendLine(std::string_view("<td><center><b><font color=\"red\" size=\"-1\">Item#</font></b></center></td>"));
    for (int i : {1, 2}) {
      SendLine("<td><center><b><font size=\"-1\">" + config.FieldNames[i] + "</font></b></center></td>");
    }
    for (const char* heading : {"Qty", "Each", "Net"}) {
      SendLine("<td><center><b><font size=\"-1\">" + std::string(heading) + "</font></b></center></td>");
    }
  } else {
    SendLine(std::string_view("<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>"));
    for (int i : {1, 2}) SendLine(Cell(config.FieldNames[i]));
    for (const char* heading : {"Qty", "Base$", "Net"}) SendLine(Cell(heading));
  }
  SendLine(std::string_view("</tr>"));
}

void SendCartRow(const UserText& item, const CatalogRecord& record, const UserText& quantity,
                 double unit_price, double net, MoneyFormat format) {
  SendLine(std::string_view("<tr width=100%>"));
  SendLine("<td><font size=\"-1\" color=\"red\"><center><b>" + item + "</b></center></font></td>");
  SendLine(Cell(record[1]));
  SendLine(Cell(record[2]));
  SendLine("<td><font size=\"-1\"><center><b>" + quantity + "</b></center></font></td>");
  SendLine(MoneyCell(format(unit_price)));
  SendLine(MoneyCell(format(net)));
  SendLine(std::string_view("</tr>"));
}

void SendCartTotal(std::string_view formatted_total) {
  SendLine(std::string_view("<tr>"));
  SendLine(std::string_view(
      "<td colspan=4><font size=\"-1\"><center><b>Tax and Shipping may apply.</b></center></font></td>"));
  SendLine(Cell("Total"));
  SendLine(MoneyCell(formatted_total));
  SendLine(std::string_view("</table>"));
}

void SendCartTotal(double total) { SendCartTotal(AmountFormat(total)); }

void SendCartTotal(const Currency& total) { SendCartTotal(AmountFormat(total)); }

}  // namespace bazaro
