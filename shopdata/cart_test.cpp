/*
 * Tests the cart functions against real files, each case in a fresh temporary directory holding
 * one cart. The tests check the bytes the cart ends with, that it still exists, its inode and
 * access rights, and that no other file is left beside it. Worked carts check the merge rules:
 * rounding half to even, keys, partial sums, and the error a merge meets first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/caller.h"
#include "shopdata/cart.h"
#include "shopdata/item_writer.h"
#include "testing/unit_helpers.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

namespace fs = std::filesystem;

// A directory of its own for each test, holding one cart.
class CartDir {
 public:
  CartDir() {
    std::string base = (fs::temp_directory_path() / "carttest.XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so base is handed over as writable bytes.
    path_ = mkdtemp(base.data());
  }
  ~CartDir() { fs::remove_all(path_); }
  // 681020 is the stem the CallerStem test expects for 192.168.10.20.
  std::string cart() const { return path_ + "/681020.txt"; }
  void WriteCart(const std::string& bytes) const {
    std::ofstream(cart(), std::ios::binary) << bytes;
  }
  std::string ReadCart() const {
    std::ifstream in(cart(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Everything in the directory but the cart and its lock file.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      std::string name = entry.path().filename().string();
      // Only the cart and its lock file are skipped, so any other name left here fails the test.
      if (name != "681020.txt" && name != "681020.lck") names.push_back(name);
    }
    return names;
  }

 private:
  std::string path_;
};

using testing::ErrorOf;

TEST(CallerStem, TakesTheTailOfTheAddress) {
  struct Case {
    const char* address;
    const char* stem;
  } cases[] = {
      {"1.2.3.4", "234"},         {"10.0.0.1", "0001"},         {"20.0.0.1", "0001"},
      {"127.0.0.1", "7001"},      {"10.10.10.1", "0101"},       {"192.168.0.1", "16801"},
      {"192.168.1.20", "168120"}, {"192.168.10.20", "681020"},  {"192.168.100.20", "810020"},
      {"192.168.100.200", "8100200"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallerStem(c.address), c.stem) << c.address;
  for (const char* short_address : {"", "1", ".1.", "..."}) {
    // An empty address and ones made only of dots and at most one digit raise the invalid-argument
    // error.
    EXPECT_EQ(ErrorOf([&] { CallerStem(short_address); }), kInvalidArgument) << short_address;
  }
}

// In 'halves round to even', 2.5 becomes 2 and 3.5 becomes 4; in 'each partial sum is rounded',
// 0.5 first rounds to 0, and 0 + 1.5 then rounds to 2.
TEST(ConsolidateCart, MergesIntoFirstAppearanceAndDropsNonPositiveTotals) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"two lines of one item", "\"7\",\"2\"\r\n\"9\",\"1\"\r\n\"7\",\"3\"\r\n", "\"7\",5\r\n\"9\",1\r\n"},
      {"cancelled by a negating line", "\"7\",\"2\"\r\n\"7\",-2\r\n", ""},
      {"first line keeps its place", "\"7\",\"-1\"\r\n\"9\",\"1\"\r\n\"7\",\"4\"\r\n", "\"7\",3\r\n\"9\",1\r\n"},
      {"a lone negative line", "\"7\",-3\r\n", ""},
      {"halves round to even", "\"7\",\"2.5\"\r\n\"9\",\"3.5\"\r\n", "\"7\",2\r\n\"9\",4\r\n"},
      {"each partial sum is rounded", "\"7\",\"0.5\"\r\n\"7\",\"1.5\"\r\n", "\"7\",2\r\n"},
      {"already consolidated", "\"7\",5\r\n\"9\",1\r\n", "\"7\",5\r\n\"9\",1\r\n"},
      {"bare items stay bare", "7,2\r\n\"7\",1\r\n", "7,3\r\n"},
      {"one item per line and blanks", "  \"7\" \r\n 2 \r\n", "\"7\",2\r\n"},
      // An item that is not a whole number keys on its rounding but is equal to no key.
      {"fractional items", "\"7\",1\r\n\"7.4\",1\r\n\"7.0\",1\r\n", "\"7\",2\r\n\"7.4\",1\r\n"},
      {"a key gathers lines behind an unequal item", "\"7.4\",1\r\n\"7\",1\r\n\"7\",1\r\n", "\"7.4\",3\r\n"},
      {"an empty cart", "", ""},
      {"bare LF line ends", "\"7\",\"2\"\n\"7\",\"3\"\n", "\"7\",5\r\n"},
  };
  // In 'a key gathers lines behind an unequal item', 7.4 keys on 7 and gathers both later 7 lines
  // into a total of 3; those lines are spent, so their own totals stay 0 and drop out. In
  // 'fractional items', 7.0 joins the first 7, while 7.4 is no whole number and equals no key.
  for (const Case& c : cases) {
    CartDir dir;
    dir.WriteCart(c.before);
    ConsolidateCart(files, dir.cart());
    EXPECT_EQ(dir.ReadCart(), c.after) << c.name;
    // Even when every line drops out, the cart stays as an empty file.
    EXPECT_TRUE(FileExists(files, dir.cart())) << c.name;
    EXPECT_TRUE(dir.Others().empty()) << c.name;
  }
}

TEST(ConsolidateCart, HasNoFixedSize) {
  CartDir dir;
  std::string before;
  std::string after;
  // Each of the 500 items appears twice, so every total is 2, written bare.
  for (int i = 1; i <= 500; ++i) {
    before += ItemLine({std::to_string(i), "1"});
    after += ItemLine({std::to_string(i), 2});
  }
  dir.WriteCart(before + before);
  ConsolidateCart(files, dir.cart());
  EXPECT_EQ(dir.ReadCart(), after);
}

TEST(ConsolidateCart, AChangedCartIsReplacedAnUnchangedOneWrittenInPlace) {
  CartDir dir;
  auto inode = [&] {
    struct stat st;
    stat(dir.cart().c_str(), &st);
    return st.st_ino;
  };
  dir.WriteCart("\"7\",\"2\"\r\n\"7\",\"3\"\r\n");
  ino_t before = inode();
  // Merging 2 and 3 into 5 changes the bytes, so the cart is replaced and gets a new inode.
  ConsolidateCart(files, dir.cart());
  EXPECT_EQ(dir.ReadCart(), "\"7\",5\r\n");
  ino_t replaced = inode();
  EXPECT_NE(replaced, before);
  // Now nothing changes, so the cart is only touched and keeps its inode.
  ConsolidateCart(files, dir.cart());
  EXPECT_EQ(dir.ReadCart(), "\"7\",5\r\n");
  EXPECT_EQ(inode(), replaced);
  EXPECT_TRUE(dir.Others().empty());
}

TEST(ConsolidateCart, MissingCartStaysMissing) {
  CartDir dir;
  ConsolidateCart(files, dir.cart());
  EXPECT_FALSE(FileExists(files, dir.cart()));
  EXPECT_TRUE(dir.Others().empty());
}

TEST(ConsolidateCart, KeepsTheCartsAccessRights) {
  CartDir dir;
  dir.WriteCart("\"7\",\"2\"\r\n");
  // The replacement must carry the cart's mode over, checked here with 0640.
  chmod(dir.cart().c_str(), 0640);
  ConsolidateCart(files, dir.cart());
  struct stat st;
  ASSERT_EQ(stat(dir.cart().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ConsolidateCart, AFailedMergeLeavesTheCartAsItWas) {
  struct Case {
    const char* name;
    std::string cart;
    int error;
  } cases[] = {
      {"item not a number", "\"7\",\"1\"\r\n\"abc\",\"1\"\r\n", kTypeMismatch},
      {"quantity not a number", "\"7\",\"x\"\r\n", kTypeMismatch},
      {"item beyond 16 bits", "\"40000\",\"1\"\r\n", kOverflow},
      {"quantity beyond 16 bits", "\"7\",\"-40000\"\r\n", kOverflow},
      {"a total beyond 16 bits", "\"7\",\"20000\"\r\n\"7\",\"20000\"\r\n", kOverflow},
      {"a partial sum beyond 16 bits", "\"7\",\"-20000\"\r\n\"7\",\"-20000\"\r\n\"7\",\"30000\"\r\n", kOverflow},
      // The first line meets its own overflow before the text behind it.
      {"overflow before a later text", "\"40000\",\"1\"\r\n\"abc\",\"1\"\r\n", kOverflow},
      {"odd number of items", "\"7\",\"1\"\r\n\"9\"\r\n", kInputPastEnd},
  };
  for (const Case& c : cases) {
    CartDir dir;
    dir.WriteCart(c.cart);
    // Each error must leave the cart's bytes as they were. In 'a partial sum beyond 16 bits',
    // -20000 + -20000 = -40000 overflows before 30000 could bring it back; in 'overflow before a
    // later text', the key 40000 fails before the text item is reached.
    EXPECT_EQ(ErrorOf([&] { ConsolidateCart(files, dir.cart()); }), c.error) << c.name;
    EXPECT_EQ(dir.ReadCart(), c.cart) << c.name;
    EXPECT_TRUE(dir.Others().empty()) << c.name;
  }
}

TEST(MergeCartLines, AddingALineThatWouldBreakTheMergeIsDetected) {
  auto line = [](const char* item, const char* quantity) {
    CartLine l;
    l.item.text = item;
    l.quantity.text = quantity;
    return l;
  };
  std::vector<CartLine> cart = {line("7", "20000"), line("9", "1")};
  // 20000 + 12767 = 32767 fits 16 bits; one more makes 32768, which overflows.
  EXPECT_TRUE(CartMergesWith(cart, line("7", "12767")));
  EXPECT_FALSE(CartMergesWith(cart, line("7", "12768")));
  // An item of 40000 overflows as a key; -32768 is the lowest that fits.
  EXPECT_FALSE(CartMergesWith(cart, line("40000", "1")));
  EXPECT_TRUE(CartMergesWith(cart, line("-32768", "1")));
  // A cart that is already broken is not made worse by another line.
  EXPECT_TRUE(CartMergesWith({line("x", "1")}, line("7", "1")));
}

TEST(AppendCartLine, AddsOneLineAndCreatesTheCart) {
  CartDir dir;
  // The first append creates the missing cart.
  AppendCartLine(files, dir.cart(), ItemLine({"12", "3"}));
  AppendCartLine(files, dir.cart(), ItemLine({"12", "3"}));
  EXPECT_EQ(dir.ReadCart(), "\"12\",\"3\"\r\n\"12\",\"3\"\r\n");
}

TEST(ReadCartLines, ReadsPairsAndNotesADanglingItem) {
  CartDir dir;
  // The lone item 9 has no quantity, so it becomes no line and sets ends_mid_line instead.
  dir.WriteCart("\"12\",\"3\"\r\n7,-2\r\n\"9\"\r\n");
  CartContents contents = ReadCartLines(files, dir.cart());
  ASSERT_EQ(contents.lines.size(), 2u);
  EXPECT_EQ(contents.lines[0].item.text, "12");
  // A quoted item reads as text, while the bare -2 reads as a number.
  EXPECT_FALSE(contents.lines[0].item.is_number);
  EXPECT_EQ(contents.lines[0].quantity.text, "3");
  EXPECT_TRUE(contents.lines[1].quantity.is_number);
  EXPECT_EQ(contents.lines[1].quantity.number, -2);
  EXPECT_TRUE(contents.ends_mid_line);
}

TEST(IsWholeNumberText, SignDigitsAndBlanksAround) {
  for (const char* yes : {"12", " 12 ", "-5", "+5", "0", "007"}) EXPECT_TRUE(IsWholeNumberText(yes)) << yes;
  // Only spaces count as blanks, so a tab fails, as does a blank inside the digits or after the
  // sign.
  for (const char* no : {"", " ", "-", "1.5", "12abc", "- 5", "1 2", "1,234", "\"1\"", "\t1"}) {
    EXPECT_FALSE(IsWholeNumberText(no)) << no;
  }
}

}  // namespace
}  // namespace bazaro
