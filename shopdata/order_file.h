// Order files: one accepted order each, named "<stem>-<k>.ord" for
// k = 1, 2, ...; the name is the customer's order number. An order is
// written once, in full, and never changed, replaced or deleted.
//
// The file is item lines: 18 header lines (label and value; "COMMENT:"
// and the comment stand alone), a 7-line block per ordered item, and a
// 2-line trailer with the total.
#ifndef BAZARO_SHOPDATA_ORDER_FILE_H_
#define BAZARO_SHOPDATA_ORDER_FILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shopdata/catalog.h"
#include "shopdata/item_reader.h"
#include "shopdata/money.h"
#include "shopdata/shop_files.h"

namespace bazaro {

// The values of header lines 1 to 16 and 18, in file order.
struct OrderHeader {
  std::string posted;   // the date, MM/DD/YYYY
  std::string name;     // field1
  std::string company;  // field2
  std::string addr1;    // field3
  std::string addr2;    // field4
  std::string city;     // field5
  std::string state;    // field6, upper-cased
  std::string zip;      // field7
  std::string country;  // field16, under the label "COUNTY"
  std::string phone;    // field8
  std::string fax;      // field9
  std::string email;    // field10
  std::string card;     // field11, the card type
  std::string number;   // field12 as stored: sealed (SealCardNumber), or empty
  std::string expires;  // field13
  std::string cod;      // field14, the special instruction
  std::string comment;  // field15
};

// One item block, every text in the form the file holds it.
struct OrderItem {
  ItemValue item;           // the cart line's item, as read
  std::string stock;        // catalog field 1 in exactly 16 characters
  std::string description;  // catalog field 2 in exactly 33 characters
  std::string quantity;     // the cart line's quantity without blanks
  std::string each;         // the unit price, AmountFormat
  std::string net;          // the net amount, AmountFormat, at most 15 characters
};

// The block for one cart line, from its fetched record and amounts.
OrderItem MakeOrderItem(const ItemValue& item, std::string_view quantity, const CatalogRecord& record,
                        double unit_price, double net);

// Today's local date as MM/DD/YYYY.
std::string OrderDate();

// The first name "<stem>-<k>.ord", k = 1, 2, ..., that no file holds (the
// first gap wins). Creates nothing. Past 32,768 names the overflow error.
std::string NextOrderFileName(const std::string& stem);

// Stores the order and returns its name: `name` (a NextOrderFileName of the
// stem), or, when another order has taken it meanwhile, the next free one.
// The order is written in full under a temporary name and then moved to
// its name without replacing anything (FileSystem::PublishOnce), so no order replaces another, no
// reader ever sees half an order, and on return the order is on the disk.
std::string WriteOrderFile(const std::string& stem, const std::string& name, const OrderHeader& header,
                           const std::vector<OrderItem>& items, const Currency& total);

// The bytes WriteOrderFile stores. The customer's entries are written as
// caller text (see ItemWriter): a double quote as an apostrophe, CR and LF
// as blanks but in the comment, so each entry stays one item of its line.
std::string OrderFileBytes(const OrderHeader& header, const std::vector<OrderItem>& items,
                           const Currency& total);

// The order file's bytes with its NUMBER line changed from `stored` to
// `value`, every other byte as it was; empty when no line
// "NUMBER","<stored>" is found.
std::optional<std::string> WithOrderNumber(std::string_view bytes, std::string_view stored, std::string_view value);

// True when an order file of the directory (ListOrderFiles) holds a card
// number sealed with one of the shop's keys: a line beginning "NUMBER","enc
// (IsSealedNumber). Every
// line is looked at, wherever it stands, so an order whose lines were
// shifted still counts. An order that cannot be read raises its file error.
bool AnyOrderHoldsSealedNumber(const std::string& directory = ".");

// Reads the 17 header values (labels are passed over, values taken by
// position).
OrderHeader ReadOrderHeader(ItemReader& reader);

// Reads the item and quantity of the next item block; false at the end of
// the file or at the trailer's line of equals signs.
bool ReadOrderItem(ItemReader& reader, ItemValue& item, std::string& quantity);
// The same block whole, as the order was placed: the item and the quantity
// read as items, the stock number, description, unit price and net taken
// from their lines (the value behind the label, without its quotes), so a
// catalog text that held a double quote reads back whole. The stock number
// and description keep the blanks that pad them.
bool ReadOrderItem(ItemReader& reader, OrderItem& block);

// After ReadOrderItem stopped at the line of equals signs: the stored
// "Order Total" value, as written. A file that ends before it raises the
// input-past-end error.
std::string ReadOrderTotal(ItemReader& reader);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_ORDER_FILE_H_
