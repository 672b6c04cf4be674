// The caller's cart: a text file of lines, each an item (a catalog line
// number) and a signed quantity. Additions append; ConsolidateCart merges
// every item's lines into its first one and rewrites the file with the
// positive totals only. Everything that changes a cart does so under the
// caller's CartLock (shopdata/caller.h), so no line is ever lost.
#ifndef BAZARO_SHOPDATA_CART_H_
#define BAZARO_SHOPDATA_CART_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "shopdata/item_reader.h"

namespace bazaro {

// One line of a cart, both items read untyped: `text` is the item as it
// stood, without quotes (what a text read gives too, and what the pages
// show); `is_number` tells whether it stood bare, so it is written back bare.
struct CartLine {
  ItemValue item;
  ItemValue quantity;
};

struct CartContents {
  std::vector<CartLine> lines;
  // The file ended after an item with no quantity behind it: a reader that
  // goes on to that pair fails there with the input-past-end error.
  bool ends_mid_line = false;
};

// Reads every line of a cart file, items taken two at a time until the end.
// A missing file raises the file-not-found error.
CartContents ReadCartLines(FileSystem& files, const std::string& cart_file_name);
// The same, empty when the caller has no cart. The cart is read whole in
// one step, so a cart another web host removed or replaced meanwhile reads
// as missing or as its new contents, never as an error.
std::optional<CartContents> ReadCartIfPresent(FileSystem& files, const std::string& cart_file_name);
// The same from a reader already open on the cart's text.
CartContents ReadCartLines(ItemReader& reader);

// The merge of ConsolidateCart, without touching any file. In order of
// first appearance, each line takes the item's number rounded to a 16-bit
// whole number as its key and sums into its own quantity the quantities of
// every later line whose item equals that key, which then drop out; a line
// survives when its total is above 0 and is written with its item as read
// and the total as a bare number. Every conversion and partial sum rounds
// half to even and must fit 16 bits. An empty item or quantity counts as 0.
// Returns 0, or the number of the error the merge meets first (the
// type-mismatch error for a text that is not a number, the overflow error
// outside -32,768 to 32,767); `merged` is then left unspecified.
int MergeCartLines(const std::vector<CartLine>& lines, std::vector<CartLine>& merged);

// The cart as consolidation leaves it, without touching any file: the
// merged lines (MergeCartLines), items as read, each quantity the item's
// total, above 0. A cart that cannot be merged raises the merge's error; one
// that ends after an item without its quantity the input-past-end error.
CartContents ConsolidatedContents(const CartContents& contents);

// The stem whose CartLock guards this cart file: the name without ".txt".
std::string CartStemOf(const std::string& cart_file_name);

// Merges the cart's lines (MergeCartLines) and rewrites the file; a cart
// whose lines all drop out remains as an empty file. A missing cart is left
// missing. A changed cart replaces the old one atomically and durably
// (FileSystem::ReplaceDurably), so a crash leaves the old cart or the new
// one. A cart that is already consolidated keeps its bytes and is only
// marked as changed now (its modification time, the cart's age), which no
// crash can harm and which costs no flush. A cart that cannot be merged
// raises the merge's error and stays as it was.
//
// Takes the cart's CartLock for the whole read-merge-write. A process that
// already holds that lock must call ConsolidateCartLocked instead: a second
// lock on the same file in one process would release the first when it ends.
// ConsolidateCartLocked returns the cart as it now stands, read from the
// bytes the file holds (no second read of the file); empty when there is
// no cart.
void ConsolidateCart(FileSystem& files, const std::string& cart_file_name);
std::optional<CartContents> ConsolidateCartLocked(FileSystem& files, const std::string& cart_file_name);

// Consolidates the caller's cart and returns it as one step under the
// caller's CartLock, so the lines are the consolidated ones and no other
// request changes the cart in between. Empty when the caller has no cart.
std::optional<CartContents> ConsolidateAndReadCart(FileSystem& files, const std::string& stem);

// Whether the cart would still merge with `added` appended. A cart that
// cannot be merged already counts as merging (the addition does not make it
// worse); used to refuse an addition that would leave the cart unshowable.
bool CartMergesWith(const std::vector<CartLine>& lines, const CartLine& added);

// Appends one line (the bytes of ItemLine) with a single write; a failed
// write takes the file back to its old length, so no half line stays. Not
// synced: a power cut right after may lose the line, never half of it.
// Call it under the cart's CartLock.
void AppendCartLine(FileSystem& files, const std::string& cart_file_name, std::string_view line);

// Deletes the cart; a missing cart raises the file-not-found error.
void DeleteCart(FileSystem& files, const std::string& cart_file_name);
// Deletes the cart when there is one; a missing cart is already gone. Call
// it under the cart's CartLock.
void DeleteCartIfPresent(FileSystem& files, const std::string& cart_file_name);

// After a stored order: deletes the caller's cart and card-attempt file as
// far as it can, raising nothing (the order stands either way).
void ForgetCartAfterOrder(FileSystem& files, const std::string& stem);

// A whole number as customers type one: blanks around it, an optional sign,
// digits. " -12 " is one; "1.5", "12abc" and "" are not.
bool IsWholeNumberText(std::string_view text);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CART_H_
