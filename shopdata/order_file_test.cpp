/*
 * Tests the order file functions against real files in a temporary directory, through the
 * POSIX-backed FileSystem `files`. Item blocks are built with MakeOrderItem, turned into bytes by
 * OrderFileBytes and compared byte for byte, stored with WriteOrderFile, or read back with
 * ReadOrderHeader and ReadOrderItem. The card-attempt file and its five-byte records are tested
 * here as well.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/card_attempts.h"
#include "shopdata/order_file.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

namespace fs = std::filesystem;

// A unique directory under /tmp for one test, removed with everything in it when the object goes
// out of scope.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/orderfilesXXXXXX";
    // mkdtemp fills in the six Xs within the array itself, so the template has to be a writable
    // array rather than a string literal.
    path_ = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
    // Sorted because directory order is not fixed, so the result can be compared with a fixed
    // vector.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// An item read as text, not as a number.
ItemValue Text(const std::string& text) { return ItemValue{text, false, 0}; }

OrderHeader SampleHeader() {
  OrderHeader h;
  h.posted = "03/07/2025";
  h.name = "Jane Roe";
  h.company = "";
  h.addr1 = "1 Main St, Apt 2";
  h.addr2 = "";
  h.city = "Albany";
  h.state = "NY";
  h.zip = "12207";
  h.country = "";
  h.phone = "555-0100";
  h.fax = "";
  h.email = "jane@example.com";
  h.card = "VISA";
  h.number = "enc:AAAA";
  h.expires = "12/99";
  h.cod = " Contact me before shipping";
  h.comment = "Leave at the door\r\nthank you";
  return h;
}

// Only fields 1 to 3 are set; MakeOrderItem takes field 1 as the stock number and field 2 as the
// description, while the unit price comes in as its own argument.
CatalogRecord Record(const std::string& stock, const std::string& description, const std::string& price) {
  CatalogRecord record;
  record[1] = stock;
  record[2] = description;
  record[3] = price;
  return record;
}

TEST(OrderItem, PadsCutsAndStripsBlanks) {
  OrderItem block = MakeOrderItem(Text("12"), " 3 ", Record("AB-100", "TWENTY CHARS LONG...", "1234.5"),
                                  1234.5, 3 * 1234.5);
  // Six characters plus 10 blanks fill the 16; the description's 20 plus 13 blanks fill 33; 3 ×
  // 1234.5 = 3703.5 is written 3,703.50.
  EXPECT_EQ(block.stock, "AB-100          ");
  EXPECT_EQ(block.description, "TWENTY CHARS LONG...             ");
  EXPECT_EQ(block.quantity, "3");
  EXPECT_EQ(block.each, "1,234.50");
  EXPECT_EQ(block.net, "3,703.50");

  // AmountFormat(1e9) gives 1,000,000,000.00, 16 characters, so the net loses its last zero; the
  // stock number and description are cut to 16 and 33.
  OrderItem large = MakeOrderItem(Text("1"), "1", Record("A STOCK NUMBER OVER 16", std::string(40, 'D'), "0"),
                                  0, 1000000000);
  EXPECT_EQ(large.stock, "A STOCK NUMBER O");
  EXPECT_EQ(large.description, std::string(33, 'D'));
  EXPECT_EQ(large.net, "1,000,000,000.0");  // cut to 15 characters
}

TEST(OrderFile, BytesOfHeaderItemsAndTrailer) {
  // The second item is a number ItemValue and is written without quotes; its description's comma
  // stays inside the quotes, and 7.5 - 0.5 gives the 7.00 total.
  std::vector<OrderItem> items = {
      MakeOrderItem(Text("12"), "3", Record("AB-100", "WIDGET", "2.50"), 2.5, 7.5),
      MakeOrderItem(ItemValue{"7", true, 7}, "-1", Record("X", "GADGET, LARGE", "0.5"), 0.5, -0.5),
  };
  Currency total;
  total.Add(7.5);
  total.Add(-0.5);
  // The COD value keeps its leading blank, and the comment keeps its CR LF inside its quotes.
  std::string expected =
      "\"POSTED\",\"03/07/2025\"\r\n"
      "\"NAME\",\"Jane Roe\"\r\n"
      "\"COMPANY\",\"\"\r\n"
      "\"ADDR1\",\"1 Main St, Apt 2\"\r\n"
      "\"ADDR2\",\"\"\r\n"
      "\"CITY\",\"Albany\"\r\n"
      "\"STATE\",\"NY\"\r\n"
      "\"ZIP\",\"12207\"\r\n"
      "\"COUNTY\",\"\"\r\n"
      "\"PHONE\",\"555-0100\"\r\n"
      "\"FAX\",\"\"\r\n"
      "\"EMAIL\",\"jane@example.com\"\r\n"
      "\"CARD\",\"VISA\"\r\n"
      "\"NUMBER\",\"enc:AAAA\"\r\n"
      "\"EXPIRES\",\"12/99\"\r\n"
      "\"COD\",\" Contact me before shipping\"\r\n"
      "\"COMMENT:\"\r\n"
      "\"Leave at the door\r\nthank you\"\r\n"
      "\"-------------------------------\"\r\n"
      "\"item#\",\"12\"\r\n"
      "\"Stock#\",\"AB-100          \"\r\n"
      "\"Description\",\"WIDGET                           \"\r\n"
      "\"Quantity\",\"3\"\r\n"
      "\"Each\",\"2.50\"\r\n"
      "\"Net\",\"7.50\"\r\n"
      "\"-------------------------------\"\r\n"
      "\"item#\",7\r\n"
      "\"Stock#\",\"X               \"\r\n"
      "\"Description\",\"GADGET, LARGE                    \"\r\n"
      "\"Quantity\",\"-1\"\r\n"
      "\"Each\",\"0.50\"\r\n"
      "\"Net\",\"-0.50\"\r\n"
      "\"===============================\"\r\n"
      "\"Order Total\",\"7.00\"\r\n";
  EXPECT_EQ(OrderFileBytes(SampleHeader(), items, total), expected);
}

// The NUMBER line is the header's fourteenth, and only that line is
// changed: a line alike further down (a catalog text) is never taken for it,
// and a file whose fourteenth line is another is left alone.
TEST(OrderFile, NumberChangedOnlyInItsHeaderLine) {
  OrderHeader header = SampleHeader();
  std::string bytes = OrderFileBytes(header, {}, Currency{});
  std::optional<std::string> changed = WithOrderNumber(bytes, "enc:AAAA", "************1111");
  ASSERT_TRUE(changed);
  std::string expected = bytes;
  expected.replace(expected.find("enc:AAAA"), 8, "************1111");
  EXPECT_EQ(*changed, expected);

  std::string decoy = "\"NUMBER\",\"enc:BBBB\"\r\n";
  EXPECT_FALSE(WithOrderNumber(bytes + decoy, "enc:BBBB", "x"));
  std::string shifted = "\"POSTED\",\"03/07/2025\"\r\n" + bytes;
  EXPECT_FALSE(WithOrderNumber(shifted, "enc:AAAA", "x"));
  EXPECT_FALSE(WithOrderNumber(bytes.substr(0, bytes.find("\"NUMBER\"")), "enc:AAAA", "x"));
}

TEST(OrderFile, EmptyOrderHasHeaderAndZeroTotal) {
  // With no items the header runs straight into the equals line; the empty comment is a quoted
  // empty line of its own, and the zero total is written 0.00.
  std::string bytes = OrderFileBytes(OrderHeader{}, {}, Currency{});
  std::string tail = "\"COD\",\"\"\r\n\"COMMENT:\"\r\n\"\"\r\n\"===============================\"\r\n"
                     "\"Order Total\",\"0.00\"\r\n";
  ASSERT_GT(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

TEST(OrderFile, NextNameTakesTheFirstGap) {
  TempDir dir;
  std::string stem = dir.Path("681020");
  EXPECT_EQ(NextOrderFileName(files, stem), stem + "-1.ord");
  dir.Write("681020-1.ord", "x");
  EXPECT_EQ(NextOrderFileName(files, stem), stem + "-2.ord");
  dir.Write("681020-3.ord", "x");
  // A later file leaves the gap at 2 first.
  EXPECT_EQ(NextOrderFileName(files, stem), stem + "-2.ord");
  fs::remove(dir.Path("681020-1.ord"));
  EXPECT_EQ(NextOrderFileName(files, stem), stem + "-1.ord");
  // Names are checked whole, so a file of another stem that merely ends alike is no match.
  dir.Write("1681020-1.ord", "x");  // another stem ending alike
  EXPECT_EQ(NextOrderFileName(files, stem), stem + "-1.ord");
}

TEST(OrderFile, StoredUnderItsNameOrTheNextFreeOneNeverOverAnother) {
  TempDir dir;
  std::string stem = dir.Path("681020");
  OrderHeader header = SampleHeader();
  std::string name = NextOrderFileName(files, stem);
  EXPECT_EQ(WriteOrderFile(files, stem, name, header, {}, Currency{}), stem + "-1.ord");
  EXPECT_EQ(dir.Read("681020-1.ord"), OrderFileBytes(header, {}, Currency{}));

  // Another order took the chosen name (and the next) after it was chosen.
  name = NextOrderFileName(files, stem);
  // Both are written after name 2 was chosen, so publishing finds it taken, asks NextOrderFileName
  // again and lands on 4, leaving 2 and 3 as they were.
  dir.Write("681020-2.ord", "first");
  dir.Write("681020-3.ord", "second");
  header.name = "John Doe";
  EXPECT_EQ(WriteOrderFile(files, stem, name, header, {}, Currency{}), stem + "-4.ord");
  EXPECT_EQ(dir.Read("681020-2.ord"), "first");
  EXPECT_EQ(dir.Read("681020-3.ord"), "second");
  EXPECT_EQ(dir.Read("681020-4.ord"), OrderFileBytes(header, {}, Currency{}));
  // No temporary file stays behind.
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"681020-1.ord", "681020-2.ord", "681020-3.ord", "681020-4.ord"}));
}

TEST(OrderFile, ReadsBackHeaderAndItemPairs) {
  TempDir dir;
  std::vector<OrderItem> items = {
      MakeOrderItem(Text("12"), " 3 ", Record("AB-100", "WIDGET", "2.50"), 2.5, 7.5),
      MakeOrderItem(ItemValue{"3.5", true, 3.5}, "2", Record("X", "GADGET", "1"), 1, 2),
  };
  // The quantity " 3 " is stored as 3, and the number ItemValue 3.5 reads back as a number.
  dir.Write("o.ord", OrderFileBytes(SampleHeader(), items, Currency{}));
  ItemReader reader(files, dir.Path("o.ord"));
  OrderHeader read = ReadOrderHeader(reader);
  OrderHeader sample = SampleHeader();
  EXPECT_EQ(read.posted, sample.posted);
  EXPECT_EQ(read.name, sample.name);
  EXPECT_EQ(read.addr1, sample.addr1);
  EXPECT_EQ(read.state, sample.state);
  EXPECT_EQ(read.country, sample.country);
  EXPECT_EQ(read.email, sample.email);
  EXPECT_EQ(read.number, sample.number);
  EXPECT_EQ(read.cod, sample.cod);
  EXPECT_EQ(read.comment, sample.comment);  // a line break inside its quotes reads back whole

  ItemValue item;
  std::string quantity;
  ASSERT_TRUE(ReadOrderItem(reader, item, quantity));
  EXPECT_EQ(item.text, "12");
  EXPECT_FALSE(item.is_number);
  EXPECT_EQ(quantity, "3");
  ASSERT_TRUE(ReadOrderItem(reader, item, quantity));
  EXPECT_EQ(item.text, "3.5");
  EXPECT_TRUE(item.is_number);
  EXPECT_EQ(quantity, "2");
  // The third call meets the line of equals signs and returns false.
  EXPECT_FALSE(ReadOrderItem(reader, item, quantity));
}

TEST(OrderFile, ShortFileRaisesInputPastEnd) {
  TempDir dir;
  // Two of the 17 header lines that ReadOrderHeader reads.
  dir.Write("short.ord", "\"POSTED\",\"01/01/2025\"\r\n\"NAME\",\"X\"\r\n");
  ItemReader reader(files, dir.Path("short.ord"));
  try {
    ReadOrderHeader(reader);
    ADD_FAILURE() << "read a short header";
  } catch (const ShopError& error) {
    EXPECT_EQ(error.number(), kInputPastEnd);
  }
}

TEST(OrderFile, DateIsMonthDayYear) {
  // Only the shape is checked, since the date depends on the clock: 10 characters with slashes at
  // positions 2 and 5.
  std::string date = OrderDate(files);
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], '/');
}

TEST(CardAttempts, FiveByteRecordsCountedByLength) {
  TempDir dir;
  std::string stem = dir.Path("681020");
  EXPECT_EQ(CardAttemptFile("681020"), "681020.bad");
  // Each attempt appends a five-byte record and returns the new count; the third returns
  // MaxCardAttempts.
  EXPECT_EQ(RecordCardAttempt(files, stem), 1);
  EXPECT_EQ(dir.Read("681020.bad"), "\"1\"\r\n");
  EXPECT_EQ(RecordCardAttempt(files, stem), 2);
  EXPECT_EQ(dir.Read("681020.bad").size(), 10u);
  EXPECT_EQ(CountCardAttempts(files, stem), 2);
  EXPECT_EQ(RecordCardAttempt(files, stem), MaxCardAttempts);
  EXPECT_EQ(CountCardAttempts(files, stem), 3);
  DeleteCardAttemptFile(files, stem);
  EXPECT_FALSE(fs::exists(dir.Path("681020.bad")));

  // Counted as bytes divided by five, so 7 / 5 = 1.4; a missing file gives no value.
  dir.Write("681020.bad", "1234567");  // not whole records: counted as they stand
  EXPECT_DOUBLE_EQ(CountCardAttempts(files, stem).value(), 1.4);
  EXPECT_FALSE(CountCardAttempts(files, dir.Path("missing")).has_value());
}

}  // namespace
}  // namespace bazaro
