// Order files: one accepted order each, named "<stem>-<k>.ord" for
// k = 1, 2, ...; the name is the customer's order number. An order is
// written once, in full, and never changed, replaced or deleted.
//
// The file is item lines: 18 header lines (label and value; "COMMENT:"
// and the comment stand alone), a 7-line block per ordered item, and a
// 2-line trailer with the total.
#ifndef BAZARO_SHOPDATA_ORDER_FILE_H_
#define BAZARO_SHOPDATA_ORDER_FILE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "shopdata/catalog.h"
#include "shopdata/item_reader.h"
#include "shopdata/money.h"
#include "shopdata/shop_files.h"

namespace bazaro {

// The values of header lines 1 to 16 and 18, in file order. Which form
// field each comes from is in kOrderHeaderFields.
struct OrderHeader {
  std::string posted;   // the date, MM/DD/YYYY
  std::string name;
  std::string company;
  std::string addr1;
  std::string addr2;
  std::string city;
  std::string state;    // upper-cased
  std::string zip;
  std::string country;  // under the label "COUNTY"
  std::string phone;
  std::string fax;
  std::string email;
  std::string card;     // the card type
  std::string number;   // as stored: sealed, masked, or empty; opaque here
  std::string expires;
  std::string cod;      // the special instruction
  std::string comment;
};

// How a header value comes from the order form and is stored.
enum class OrderEntry {
  kPlacingDate,  // the date the order is placed; on no form
  kLine,         // a one-line box, stored as caller text
  kUpperLine,    // the same, upper-cased
  kCardNumber,   // stored as the shop's own text (sealed by the placing)
  kComment,      // the text area: its label alone on one line, the value on the next
};

// One value of the order header and its place on the order form.
struct OrderHeaderField {
  std::string_view label;       // the label of its line in the order file
  std::string_view form_field;  // its field on the order form; empty for the date
  std::string_view caption;     // the text in front of its box on the form pages
  int size;                     // the width of its box on the form pages (the comment: columns)
  OrderEntry entry;
  std::string OrderHeader::*member;
};

// The order header in file order. The order form (cartform), the reading
// of it (ordpost), the order file's writer and reader, the order sheet and
// bazaro-admin all go by this one table.
inline constexpr std::array<OrderHeaderField, 17> kOrderHeaderFields = {{
    {"POSTED", "", "", 0, OrderEntry::kPlacingDate, &OrderHeader::posted},
    {"NAME", "field1", "Name: ", 25, OrderEntry::kLine, &OrderHeader::name},
    {"COMPANY", "field2", "Company: ", 25, OrderEntry::kLine, &OrderHeader::company},
    {"ADDR1", "field3", "Billing Address 1: ", 40, OrderEntry::kLine, &OrderHeader::addr1},
    {"ADDR2", "field4", "Billing Address 2: ", 40, OrderEntry::kLine, &OrderHeader::addr2},
    {"CITY", "field5", "City: ", 40, OrderEntry::kLine, &OrderHeader::city},
    {"STATE", "field6", "ST: ", 2, OrderEntry::kUpperLine, &OrderHeader::state},
    {"ZIP", "field7", "Zip: ", 12, OrderEntry::kLine, &OrderHeader::zip},
    {"COUNTY", "field16", "Country <font size=\"-1\">(leave blank for USA) </font>", 40, OrderEntry::kLine,
     &OrderHeader::country},
    {"PHONE", "field8", "Voice Phone: ", 25, OrderEntry::kLine, &OrderHeader::phone},
    {"FAX", "field9", "Fax: ", 25, OrderEntry::kLine, &OrderHeader::fax},
    {"EMAIL", "field10", "Email address: ", 30, OrderEntry::kLine, &OrderHeader::email},
    {"CARD", "field11", "If this is a credit card order enter your card type:", 20, OrderEntry::kLine,
     &OrderHeader::card},
    {"NUMBER", "field12", "Card #: ", 30, OrderEntry::kCardNumber, &OrderHeader::number},
    {"EXPIRES", "field13", "Expiration Date: ", 5, OrderEntry::kLine, &OrderHeader::expires},
    {"COD", "field14", "Special Instructions: ", 40, OrderEntry::kLine, &OrderHeader::cod},
    {"COMMENT:", "Field15", "Enter comments or Shipping Address here", 63, OrderEntry::kComment,
     &OrderHeader::comment},
}};

// The entry of the field the order form posts as `form_field` (letter
// case ignored); a name of no entry raises the invalid-argument error.
const OrderHeaderField& OrderFormField(std::string_view form_field);

// The entry of the stored card number, and the 0-based index of its line
// in the order file (one line per entry before it).
constexpr size_t kCardNumberLine = 13;
constexpr const OrderHeaderField& CardNumberField() { return kOrderHeaderFields[kCardNumberLine]; }
static_assert(kOrderHeaderFields[kCardNumberLine].entry == OrderEntry::kCardNumber);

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
std::string OrderDate(FileSystem& files);

// The first name "<stem>-<k>.ord", k = 1, 2, ..., that no file holds (the
// first gap wins). Creates nothing. Past 32,768 names the overflow error.
std::string NextOrderFileName(FileSystem& files, const std::string& stem);

// Stores the order and returns its name: `name` (a NextOrderFileName of the
// stem), or, when another order has taken it meanwhile, the next free one.
// The order is written in full under a temporary name and then moved to
// its name without replacing anything (FileSystem::PublishOnce), so no order replaces another, no
// reader ever sees half an order, and on return the order is on the disk.
std::string WriteOrderFile(FileSystem& files, const std::string& stem, const std::string& name,
                           const OrderHeader& header, const std::vector<OrderItem>& items, const Currency& total);

// The bytes WriteOrderFile stores. The customer's entries are written as
// caller text (see ItemWriter): a double quote as an apostrophe, CR and LF
// as blanks but in the comment, so each entry stays one item of its line.
std::string OrderFileBytes(const OrderHeader& header, const std::vector<OrderItem>& items,
                           const Currency& total);

// The order file's bytes with its NUMBER line changed from `stored` to
// `value`, every other byte as it was; empty when the header's NUMBER line
// (line 14) is not "NUMBER","<stored>".
std::optional<std::string> WithOrderNumber(std::string_view bytes, std::string_view stored, std::string_view value);

// Reads the 17 header values (labels are passed over, values taken by
// position, as kOrderHeaderFields places them).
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
