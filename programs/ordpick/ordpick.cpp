// ordpick: the staff's list of stored orders. Every order file of the shop's
// directory becomes a radio button, the newest order first; the chosen name
// goes to the order sheet.
#include "programs/ordpick/ordpick.h"

#include "runtime/frame.h"
#include "runtime/response.h"
#include "shopdata/order_listing.h"

namespace bazaro {
namespace {

void ListOrders(Context& context) {
  Page& page = context.page;
  FileSystem& files = context.files;
  page.SendLine("<center><h4>Select Order:</h4></center>");
  std::vector<std::string> names = ListOrderFilesNewestFirst(files);
  page.SendLine(" ");
  page.SendLine("<form action=\"ordsheet.exe\" method=\"post\">");
  page.SendLine("<b>");
  for (const std::string& name : names) {
    UserText shown(name);
    page.SendLine("<input type=\"radio\" name=\"field1\" value=\"" + shown + "\">" + shown);
    page.SendLine("<br>");
  }
  page.SendLine("<input type=\"submit\" value=\"Click to Display\">");
  page.SendLine("</b></form>");
}

}  // namespace

const ProgramInfo kOrdpickProgram = {
    .title = "ORDPICK", .page_colour = kGreenPage, .admin_email = "", .main_procedure = ListOrders,
    .footer_by_entry = true, .staff_only = true};

}  // namespace bazaro
