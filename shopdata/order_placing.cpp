/*
 * Builds an order header by walking kOrderHeaderFields, each entry naming an OrderHeader member
 * and how to fill it: the date from OrderDate, the posted form text as it stands, that text
 * upper-cased in charset, or that text sealed as a card number.
 */
#include "shopdata/order_placing.h"

#include "shopdata/card_key_rotation.h"

namespace bazaro {

OrderHeader OrderHeaderFromForm(FileSystem& files, const std::function<std::string(std::string_view)>& form_value,
                                Charset charset) {
  OrderHeader header;
  for (const OrderHeaderField& field : kOrderHeaderFields) {
    std::string& value = header.*field.member;
    switch (field.entry) {
      case OrderEntry::kPlacingDate:
        value = OrderDate(files);
        break;
      case OrderEntry::kLine:
      case OrderEntry::kComment:
        value = form_value(field.form_field);
        break;
      case OrderEntry::kUpperLine:
        value = UpperCase(form_value(field.form_field), charset);
        break;
      case OrderEntry::kCardNumber:
        value = SealCardNumber(files, form_value(field.form_field));
        break;
    }
  }
  return header;
}

}  // namespace bazaro
