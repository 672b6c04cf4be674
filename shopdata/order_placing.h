// The header of a new order, taken from the order form by kOrderHeaderFields:
// where the order file (which holds a card number only as stored text) and
// the card number's sealing meet.
#ifndef BAZARO_SHOPDATA_ORDER_PLACING_H_
#define BAZARO_SHOPDATA_ORDER_PLACING_H_

#include <functional>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "shopdata/order_file.h"
#include "text/letter_case.h"

namespace bazaro {

// `form_value(field)` gives the text the order form posted in a field. The
// date is today's on the clock of `files` (OrderDate); an upper-cased field
// is upper-cased in `charset`; the card number is sealed with the keys in
// `files` (SealCardNumber, which raises when no key can seal it), and an
// empty one stays empty.
OrderHeader OrderHeaderFromForm(FileSystem& files, const std::function<std::string(std::string_view)>& form_value,
                                Charset charset);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_ORDER_PLACING_H_
