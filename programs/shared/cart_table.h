// The cart table that the cart pages and the order form share: a head in
// one of two forms, one row per cart line, and the total rows.
#ifndef BAZARO_PROGRAMS_SHARED_CART_TABLE_H_
#define BAZARO_PROGRAMS_SHARED_CART_TABLE_H_

#include <string>
#include <string_view>

#include "runtime/response.h"
#include "runtime/user_text.h"
#include "shopdata/catalog.h"
#include "shopdata/money.h"
#include "shopdata/shop_config.h"

namespace bazaro {

enum class CartHead {
  kEach,  // cart addition and cart page: centring outside the font tag, "Each"
  kBase,  // cart editor, zero-item page, order form: font tag outside, "Base$"
};

// The table's start and its heading row, with FieldNames 1 and 2.
void SendCartHead(Page& page, const ShopConfig& config, CartHead form);

// How a page formats money; a "$" goes in front.
using MoneyFormat = std::string (*)(double);

// One cart line: the item and quantity as the customer gave them (escaped),
// record fields 1 and 2 as the catalog holds them, the unit price and the net.
void SendCartRow(Page& page, const UserText& item, const CatalogRecord& record, const UserText& quantity,
                 double unit_price, double net, MoneyFormat format = AmountFormat);

// The total row and the table's end; the total row has no "</tr>" of its own.
void SendCartTotal(Page& page, std::string_view formatted_total);
void SendCartTotal(Page& page, double total);
void SendCartTotal(Page& page, const Currency& total);

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_SHARED_CART_TABLE_H_
