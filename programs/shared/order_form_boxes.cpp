#include "programs/shared/order_form_boxes.h"

#include <array>
#include <span>

#include "runtime/response.h"
#include "runtime/user_text.h"

namespace bazaro {

namespace {

// One line of boxes: its fields, what closes it behind the last box, and
// the table lines that follow it (empty ones left out).
struct BoxLine {
  std::array<std::string_view, 3> fields;
  std::string_view close;
  std::array<std::string_view, 2> after;
};

// The address part of the form, name to email address.
constexpr BoxLine kAddressLines[] = {
    {{"field1", "field2"}, "</b>", {"</td></tr>", "<tr><td>"}},
    {{"field3"}, "</b></td>", {"</tr><tr><td>"}},
    {{"field4"}, "</b>", {"</td></tr><tr><td>"}},
    {{"field5", "field6", "field7"}, "</b>", {"</td></tr>", "<tr><td>"}},
    {{"field16"}, "</b>", {"</td></tr>", "<tr><td>"}},
    {{"field8", "field9"}, "</b>", {"</td></tr><tr><td>"}},
    {{"field10"}, "</b>", {"</td></tr><tr><td>"}},
};

// The empty order form has always written the country box's width in
// quotes; the sheet writes it bare, as every other width.
constexpr std::string_view kQuotedWidthOnEmptyForm = "field16";

}  // namespace

std::string_view OrderFormCaption(std::string_view form_field) { return OrderFormField(form_field).caption; }

std::string OrderFormBox(std::string_view form_field, const OrderHeader* filled) {
  const OrderHeaderField& field = OrderFormField(form_field);
  std::string size = std::to_string(field.size);
  if (filled == nullptr && field.form_field == kQuotedWidthOnEmptyForm) size = "\"" + size + "\"";
  std::string box = "<input type=\"text\" name=\"" + std::string(field.form_field) + "\" size=" + size;
  if (filled != nullptr) box += " value=\"" + UserText(filled->*field.member) + "\"";
  return box + ">";
}

namespace {

// The captioned boxes of the fields, a blank between two; empty names
// (the unused places of a BoxLine) are passed over.
std::string JoinedBoxes(std::span<const std::string_view> form_fields, const OrderHeader* filled) {
  std::string line;
  for (std::string_view form_field : form_fields) {
    if (form_field.empty()) continue;
    if (!line.empty()) line += ' ';
    line += std::string(OrderFormCaption(form_field)) + OrderFormBox(form_field, filled);
  }
  return line;
}

}  // namespace

std::string CaptionedBoxes(std::initializer_list<std::string_view> form_fields, const OrderHeader* filled) {
  return JoinedBoxes(std::span(form_fields.begin(), form_fields.size()), filled);
}


void SendAddressBoxes(Page& page, const OrderHeader* filled) {
  for (const BoxLine& line : kAddressLines) {
    page.SendLine("<b>" + JoinedBoxes(line.fields, filled) + std::string(line.close));
    for (std::string_view after : line.after) {
      if (!after.empty()) page.SendLine(after);
    }
  }
}

}  // namespace bazaro
