// The boxes of the order form, laid out by kOrderHeaderFields: empty on the
// order form (cartform), filled with a stored order's values on the order
// sheet (ordsheet), in the same lines on both pages.
#ifndef BAZARO_PROGRAMS_SHARED_ORDER_FORM_BOXES_H_
#define BAZARO_PROGRAMS_SHARED_ORDER_FORM_BOXES_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/response.h"
#include "shopdata/order_file.h"

namespace bazaro {

// The text in front of a field's box. Every `form_field` here must be one
// of kOrderHeaderFields; another raises the invalid-argument error.
std::string_view OrderFormCaption(std::string_view form_field);

// The field's text box, <input type="text" name="field1" size=25>; given
// `filled`, the box holds the order's value, escaped, in value="...".
std::string OrderFormBox(std::string_view form_field, const OrderHeader* filled);

// The captions and boxes of the fields, one after the other, a blank
// between two: "Name: <input ...> Company: <input ...>".
std::string CaptionedBoxes(std::initializer_list<std::string_view> form_fields, const OrderHeader* filled);

// The lines of the form from the name box to the email address box, with
// the table lines between them, ending with the line that opens the cell
// after the email address.
void SendAddressBoxes(Page& page, const OrderHeader* filled);

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_SHARED_ORDER_FORM_BOXES_H_
