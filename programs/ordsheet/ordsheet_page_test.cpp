/*
 * Runs the ordsheet program against a test shop directory and compares its whole page with one
 * built from expected pieces. Each test writes bazaro.ini and the catalog through SheetShop,
 * stores an order file with WriteOrder or as raw bytes, and then posts field1 with the file name
 * under a REMOTE_USER. The checks cover the order shown as stored rather than as the catalog now
 * prices it, escaping of stored text, case-insensitive names, refused names and short files. They
 * also cover the card-views.log line that each clear card number shown must leave, which the
 * bazaro-admin card-views command then lists.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/card_key_rotation.h"
#include "shopdata/order_file.h"
#include "testing/cart_page_expect.h"
#include "testing/cgi_run.h"
#include "testing/command_run.h"
#include "testing/test_shop.h"

namespace bazaro::testing {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

// REMOTE_USER becomes the staff item of every card-views.log line that a sheet showing a clear
// number writes.
const std::map<std::string, std::string> kStaff = {{"REMOTE_USER", "clerk"}};

// The order sheet's shop: one more record than the default catalog.
TestShop SheetShop() {
  // CD-200 now costs 1234.5 while the stored order carries 1000, so a sheet that priced from the
  // catalog would differ from the expected page.
  return TestShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\"", "\"CD-200\",\"GADGET, LARGE\",\"1234.5\"",
                                   "\"EF-300\",\"GIZMO\",\"0.5\"", "\"GH-400\",\"DOOHICKEY\",\"10\""}));
}

// Every box of the form gets a value, some with markup, an ampersand or a comma, so that FormCopy
// can check each one is escaped.
OrderHeader Customer(const ShopDir& shop) {
  OrderHeader h;
  h.posted = "03/07/2025";
  h.name = "Jane <b>Roe</b>";
  h.company = "R&D";
  h.addr1 = "1 Main St, Apt 2";
  h.city = "Albany";
  h.state = "NY";
  h.zip = "12207";
  h.phone = "555-0100";
  h.email = "jane@example.com";
  h.card = "VISA";
  // The number is sealed with the shop's bazaro.key, so the sheet must open it to show 4111 1111
  // 1111 1111 in the clear.
  h.number = SealCardNumber(files, "4111 1111 1111 1111", shop.PathOf("bazaro.key"));
  h.expires = "12/99";
  // The leading blank is kept, because FormCopy expects it inside the field14 box.
  h.cod = " Contact me before shipping";
  h.comment = "Ring twice <script>alert(1)</script>";
  return h;
}

// Only record fields 1 to 3 are set: stock, description and price as they stood when the order was
// placed.
CatalogRecord Old(const std::string& stock, const std::string& description, const std::string& price) {
  CatalogRecord record;
  record[1] = stock;
  record[2] = description;
  record[3] = price;
  return record;
}

// An order as it was placed, at the prices of that day: item 2 at 1000.00
// (now 1234.5) three times, and item 3 stored as a bare 3.5.
void WriteOrder(const ShopDir& shop, const std::string& name, const OrderHeader& header) {
  // The nets are worked out by hand: 1000 x 3 = 3000 and 0.5 x 2 = 1, the rows $3,000.00 and $1.00
  // in kStoredItems.
  std::vector<OrderItem> items = {
      MakeOrderItem(ItemValue{"2", false, 0}, "3", Old("CD-200", "GADGET, LARGE", "1000"), 1000, 3000),
      MakeOrderItem(ItemValue{"3.5", true, 3.5}, "2", Old("EF-300", "GIZMO", "0.5"), 0.5, 1),
  };
  // The total collects the two nets, 3000 + 1 = 3001, which the sheet shows as $3,001.00.
  Currency total;
  total.Add(3000);
  total.Add(1);
  shop.Write(name, OrderFileBytes(header, items, total));
}

// order_box is the file name as the order box shows it, and card_boxes says whether the card type,
// number and expiry lines appear; every stored value with markup or an ampersand is expected
// escaped.
std::string FormCopy(const std::string& order_box, bool card_boxes) {
  std::string page = Lines({
      "<center><h3>Shopping Cart Order</h3></center>",
      "<form action=\"ordpost.exe\" method=\"post\">",
      "<table width=100%><tr><td>",
      "<center><b>Order: <input type=\"text\" name=\"field00\" size=20 value=\"" + order_box +
          "\"> Dated: <input type=\"text\" name=\"field01\" size=20 value=\"03/07/2025\"></b></center>",
      "</td></tr></table>",
      "<table width=100%><td><tr>",
      "<b>Name: <input type=\"text\" name=\"field1\" size=25 value=\"Jane &lt;b&gt;Roe&lt;/b&gt;\"> Company: "
      "<input type=\"text\" name=\"field2\" size=25 value=\"R&amp;D\"></b>",
      "</td></tr>",
      "<tr><td>",
      "<b>Billing Address 1: <input type=\"text\" name=\"field3\" size=40 value=\"1 Main St, Apt 2\"></b></td>",
      "</tr><tr><td>",
      "<b>Billing Address 2: <input type=\"text\" name=\"field4\" size=40 value=\"\"></b>",
      "</td></tr><tr><td>",
      "<b>City: <input type=\"text\" name=\"field5\" size=40 value=\"Albany\"> ST: <input type=\"text\" "
      "name=\"field6\" size=2 value=\"NY\"> Zip: <input type=\"text\" name=\"field7\" size=12 value=\"12207\"></b>",
      "</td></tr>",
      "<tr><td>",
      "<b>Country <font size=\"-1\">(leave blank for USA) </font><input type=\"text\" name=\"field16\" size=40 "
      "value=\"\"></b>",
      "</td></tr>",
      "<tr><td>",
      "<b>Voice Phone: <input type=\"text\" name=\"field8\" size=25 value=\"555-0100\"> Fax: <input type=\"text\" "
      "name=\"field9\" size=25 value=\"\"></b>",
      "</td></tr><tr><td>",
      "<b>Email address: <input type=\"text\" name=\"field10\" size=30 value=\"jane@example.com\"></b>",
      "</td></tr><tr><td>",
  });
  // The card lines appear only when the shop takes cards; NoCardBoxesWhenTheShopTakesNoCards
  // passes false.
  if (card_boxes) {
    page += Lines({
        "<b>If this is a credit card order enter your card type:",
        "<b><input type=\"text\" name=\"field11\" size=20 value=\"VISA\"></b>",
        "<br>Card #: <input type=\"text\" name=\"field12\" size=30 value=\"4111 1111 1111 1111\"> Expiration Date: "
        "<input type=\"text\" name=\"field13\" size=5 value=\"12/99\">",
    });
  }
  // The comment is not a box: it appears as bold escaped text between two rules of 60 equals
  // signs.
  page += Lines({
      "<p><b>Special Instructions: </b>",
      "<input type=\"text\" name=\"field14\" size=40 value=\" Contact me before shipping\">",
      "</td></tr><tr><td>",
      std::string(60, '='),
      "</td></tr><tr><td>",
      "<b>Enter comments or Shipping Address here:</b><p>",
      "<b>Ring twice &lt;script&gt;alert(1)&lt;/script&gt;</b>",
      "</td></tr><tr><td>",
      std::string(60, '='),
      "</td></tr><tr><td>",
      "<input type=\"hidden\" value=\"Send\"><input type=\"hidden\" value=\"Cancel\">",
      "</td></tr></table>",
      "</form>",
  });
  return page;
}

// The sheet ends after its table.
std::string SheetEnd(const std::string& total) {
  // SheetTotalRows receives the total already formatted with its dollar sign, as the callers pass
  // it.
  return SheetTotalRows(total) + Lines({"<hr width=75%>"}) + Footer();
}

// This is the page for any body that leads to no readable order file: the green header, one
// centred line and the footer.
const std::string kNotFound =
    Header("ORDSHEET", "#C0FFC0") + Lines({"<center><b>Cart File not found</b></center>"}) + Footer();

// The goods and amounts as stored, whatever the catalog holds today.
const std::string kStoredItems = Row("2", "CD-200", "GADGET, LARGE", "3", "$1,000.00", "$3,000.00") +
                                 Row("3.5", "EF-300", "GIZMO", "2", "$0.50", "$1.00") + SheetEnd("$3,001.00");

// As the expected pages show, a name posted with .ord appears in the order box as 681020-1.ORD,
// while one posted without it appears as 681020-1.ord.
TEST(Ordsheet, ShowsTheOrderAsStoredAndTheCardNumberOpened) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  // Item 2 now costs 1234.5, and the stored 3.5 would round to line 4: the
  // sheet shows neither.
  std::string expected =
      Header("ORDSHEET", "#C0FFC0") + FormCopy("681020-1.ORD", true) + HeadBase("Stock No.") + kStoredItems;
  EXPECT_EQ(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out, expected);
  // Showing changes nothing but the record of who saw the card number.
  EXPECT_EQ(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out, expected);
}

// The catalog replaced, or gone: an order's sheet does not change.
TEST(Ordsheet, AChangedCatalogChangesNoStoredOrder) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  std::string before = Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out;
  // The text is asserted present first, so that the two equalities below cannot pass on two pages
  // that both lack the order.
  ASSERT_NE(before.find("GADGET, LARGE"), std::string::npos);
  // None of the order's stock numbers is in the new catalog, yet CD-200 and EF-300 must still show
  // from the file.
  shop.Write("catalog.txt", Lines({"\"PVC-1\",\"PVC PIPE\",\"883.43\"", "\"PVC-2\",\"PVC ELBOW\",\"1\""}));
  EXPECT_EQ(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out, before);
  shop.Remove("catalog.txt");
  EXPECT_EQ(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out, before);
}

// Orders stored by earlier versions read the same way: a bare item number,
// a description that held a double quote or stood wider than its column
// (stored cut), an amount of more than 15 characters (stored cut), and
// markup in a stored text, which the sheet shows as text.
TEST(Ordsheet, ItemBlocksAreShownAsTheFileHoldsThem) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  // The file holds the header and a zero total; everything from the first rule line onward is cut
  // and replaced by hand-written item blocks.
  std::string bytes = OrderFileBytes(Customer(shop), {}, Currency{});
  // The search finds the start of the total's rule line; erase drops that line and all that
  // follows it.
  bytes.erase(bytes.find("\"==="));
  // Item 7 is stored bare and unquoted, and its Stock# and Description hold a double quote. Item 8
  // holds markup, trailing blanks and amounts cut to 15 characters. The expected rows show the
  // quotes as &quot;, the markup escaped, the blanks gone and the amounts as stored.
  bytes +=
      "\"-------------------------------\"\r\n\"item#\",7\r\n\"Stock#\",\"HOSE-5/8\"        \"\r\n"
      "\"Description\",\"GARDEN HOSE 5/8\" KINK-FREE, GREEN\"\r\n\"Quantity\",\"2\"\r\n"
      "\"Each\",\"18.59\"\r\n\"Net\",\"37.18\"\r\n"
      "\"-------------------------------\"\r\n\"item#\",\"8\"\r\n\"Stock#\",\"<I>S-8</I>      \"\r\n"
      "\"Description\",\"BOLTS & NUTS                     \"\r\n\"Quantity\",\"3\"\r\n"
      "\"Each\",\"1,000,000,000.00\"\r\n\"Net\",\"3,000,000,000.0\"\r\n"
      "\"===============================\"\r\n\"Order Total\",\"3,000,000,037.1\"\r\n";
  shop.Write("681020-1.ord", bytes);
  EXPECT_EQ(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out,
            Header("ORDSHEET", "#C0FFC0") + FormCopy("681020-1.ORD", true) + HeadBase("Stock No.") +
                Row("7", "HOSE-5/8&quot;", "GARDEN HOSE 5/8&quot; KINK-FREE, GREEN", "2", "$18.59", "$37.18") +
                Row("8", "&lt;I&gt;S-8&lt;/I&gt;", "BOLTS &amp; NUTS", "3", "$1,000,000,000.00", "$3,000,000,000.0") +
                SheetEnd("$3,000,000,037.1"));
}

TEST(Ordsheet, NoCardBoxesWhenTheShopTakesNoCards) {
  ShopDir shop;
  // CardTypes({}) leaves the shop with no card types, so the sheet leaves out the card lines and
  // shows no number.
  SheetShop().CardTypes({}).WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  // The name is posted without its extension and still finds 681020-1.ord; the box shows it in
  // lower case.
  std::string page = Post(shop, "ordsheet", "field1=681020-1", kStaff).out;
  EXPECT_EQ(page,
            Header("ORDSHEET", "#C0FFC0") + FormCopy("681020-1.ord", false) + HeadBase("Stock No.") + kStoredItems);
  EXPECT_EQ(page.find("4111"), std::string::npos);
  EXPECT_FALSE(shop.Exists("card-views.log"));  // no number shown, no view recorded
}

TEST(Ordsheet, FileNamesMatchIgnoringCase) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  // The file is stored with an upper-case extension and is found by both .ord and .Ord.
  WriteOrder(shop, "681020-1.ORD", Customer(shop));
  std::string page = Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out;
  EXPECT_NE(page.find("value=\"681020-1.ORD\"> Dated"), std::string::npos) << page;
  EXPECT_NE(page.find("<b>Ring twice"), std::string::npos);
  page = Post(shop, "ordsheet", "field1=681020-1.Ord", kStaff).out;
  EXPECT_NE(page.find("Shopping Cart Order"), std::string::npos);
}

TEST(Ordsheet, NumbersStoredUnsealedShowAsTheyStandOthersUnreadable) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  OrderHeader h = Customer(shop);
  // This number is stored as plain text, not sealed, so the sheet shows it as it stands.
  h.number = "5500 0000 0000 0004";
  WriteOrder(shop, "681020-1.ord", h);
  // This value is one the sheet cannot open, so the card box shows (unreadable) in its place.
  h.number = "enc:AAAAAAAA";
  WriteOrder(shop, "681020-2.ord", h);
  EXPECT_NE(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out.find("value=\"5500 0000 0000 0004\">"),
            std::string::npos);
  EXPECT_NE(Post(shop, "ordsheet", "field1=681020-2.ord", kStaff).out.find("value=\"(unreadable)\">"),
            std::string::npos);
}

TEST(Ordsheet, AnOrderWithoutItems) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  // With no items, the head row is followed at once by the total rows with $0.00.
  shop.Write("681020-1.ord", OrderFileBytes(Customer(shop), {}, Currency{}));
  EXPECT_EQ(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out,
            Header("ORDSHEET", "#C0FFC0") + FormCopy("681020-1.ORD", true) + HeadBase("Stock No.") + SheetEnd("$0.00"));
}

TEST(Ordsheet, MissingAndUnsafeNamesAreNotFound) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  // .ORD and .hidden.ord exist, so an empty or hidden name must be refused for its form rather
  // than for want of a file.
  WriteOrder(shop, ".ORD", Customer(shop));
  WriteOrder(shop, ".hidden.ord", Customer(shop));
  mkdir(shop.PathOf("SUB").c_str(), 0755);
  WriteOrder(shop, "SUB/681020-1.ORD", Customer(shop));
  WriteOrder(shop, "sub\\681020-1.ORD", Customer(shop));
  // A directory named like an order tests that only a regular file is read.
  mkdir(shop.PathOf("dir.ord").c_str(), 0755);
  // Each body must give the not-found page: no field1 or an empty one, an absent order, paths
  // through a slash, a backslash or ./, a hidden name, an encoded NUL byte, the name in the wrong
  // field, and the directory.
  for (const char* body : {"", "field1=", "field1=681020-9.ord", "field1=sub%2F681020-1.ord",
                           "field1=sub%5C681020-1.ord", "field1=.%2FSUB%2F681020-1.ord", "field1=.hidden",
                           "field1=681020-1.ord%00", "field2=681020-1.ord", "field1=dir"}) {
    EXPECT_EQ(Post(shop, "ordsheet", body, kStaff).out, kNotFound) << body;
  }
}

TEST(Ordsheet, AShortOrderFileFailsWhereItEnds) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  std::string bytes = shop.Read("681020-1.ord");
  // Searching from "3.5" lands on the second item, so the cut falls before that item's Each line
  // and the read fails inside its block.
  shop.Write("681020-1.ord", bytes.substr(0, bytes.find("\"Each\"", bytes.find("3.5"))));
  // The request is built by hand for RunCgi with REQUEST_METHOD set to POST; the error page names
  // the address that bazaro.ini holds.
  CgiRequest request{"ordsheet", kStaff, "field1=681020-1.ord", {}, /*stdout_is_pipe=*/true};
  request.env["REQUEST_METHOD"] = "POST";
  EXPECT_EQ(RunCgi(shop, request).out,
            ErrorPage("/ordsheet.exe", "Read past the end of the file. Error Number =  62", "admin@shop.example",
                      "#C0FFC0"));
}

TEST(Ordsheet, ErrorsNameTheOrdersMailboxUntilTheSettingsAreRead) {
  ShopDir shop;
  WriteOrder(shop, "681020-1.ord", Customer(shop));  // no bazaro.ini
  std::string page = Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out;
  // Before bazaro.ini exists, the error page names SHOP_ORDERS_EMAIL; once SheetShop writes it,
  // errors name the shop's own address.
  EXPECT_EQ(page, ErrorPage("/ordsheet.exe", "File not found (bazaro.ini). Error Number =  53", SHOP_ORDERS_EMAIL,
                            "#C0FFC0"));
  SheetShop().WriteTo(shop);
  std::string bytes = shop.Read("681020-1.ord");
  // The file is cut before the Order Total line, so every item reads and the failure comes at the
  // total.
  shop.Write("681020-1.ord", bytes.substr(0, bytes.find("\"Order Total\"")));  // the total is cut off
  page = Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out;
  EXPECT_EQ(page, ErrorPage("/ordsheet.exe", "Read past the end of the file. Error Number =  62", "admin@shop.example",
                            "#C0FFC0"));
}

// --- who saw which card number -----------------------------------------

CommandResult Admin(const ShopDir& shop, std::vector<std::string> args) {
  // -C and the shop path go ahead of the test's own arguments; the command runs from /, so it
  // reaches the shop only through -C.
  args.insert(args.begin(), {"-C", shop.path()});
  return RunCommand("/", "bazaro-admin", args);
}

// The card-views line without its time, which is checked for its form.
std::string WithoutTime(const std::string& line) {
  // The first 23 bytes are the quoted UTC time and a comma: 1 + 20 + 1 + 1 = 23.
  EXPECT_TRUE(std::regex_match(line.substr(0, 23), std::regex("\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\",")))
      << line;
  // std::min keeps substr from throwing on a line shorter than 23 bytes; the failed expectation
  // above has already reported such a line.
  return line.substr(std::min<size_t>(23, line.size()));
}

// Every sheet that shows a card number in the clear records first who saw
// it, from where and in which order, never the number; the operator lists
// the views.
TEST(Ordsheet, EveryClearCardNumberShownIsRecorded) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  OrderHeader no_number = Customer(shop);
  // Order 2 has no number and order 3 one already masked, so neither shows a clear number and
  // neither may add a log line.
  no_number.number = "";
  WriteOrder(shop, "681020-2.ord", no_number);
  no_number.number = "***************1111";  // masked by purge-cards
  WriteOrder(shop, "681020-3.ord", no_number);

  ASSERT_NE(Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out.find("value=\"4111 1111 1111 1111\""),
            std::string::npos);
  Post(shop, "ordsheet", "field1=681020-2.ord", kStaff);
  Post(shop, "ordsheet", "field1=681020-3.ord", kStaff);
  // This second view of order 1 is posted without .ord by another user and address; the log still
  // names the file as 681020-1.ord.
  Post(shop, "ordsheet", "field1=681020-1", {{"REMOTE_USER", "boss"}, {"REMOTE_ADDR", "10.1.2.3"}});
  std::string log = shop.Read("card-views.log");
  EXPECT_EQ(log.find("4111"), std::string::npos);
  // Lines end in CRLF, so first_end is the start of the second line; exactly two lines are
  // expected, one per clear view.
  size_t first_end = log.find("\r\n") + 2;
  EXPECT_EQ(WithoutTime(log.substr(0, first_end)), "\"clerk\",\"192.168.10.20\",\"681020-1.ord\"\r\n");
  EXPECT_EQ(WithoutTime(log.substr(first_end)), "\"boss\",\"10.1.2.3\",\"681020-1.ord\"\r\n");

  // Two lines of a time of their own, one of them long past.
  shop.Write("card-views.log", "\"2001-02-03T04:05:06Z\",\"old\",\"1.1.1.1\",\"000777-1.ord\"\r\n" + log);
  // Each view's own time: the two may fall in different seconds.
  std::string time = log.substr(1, 20);
  // The second line's time starts one byte past its opening quote and runs for 20 characters.
  std::string later = log.substr(first_end + 1, 20);
  // The listing pads each column to its widest value and keeps the lines in the order of the file.
  CommandResult all = Admin(shop, {"card-views"});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.out, "TIME                  STAFF  ADDRESS        ORDER\n"
                     "2001-02-03T04:05:06Z  old    1.1.1.1        000777-1.ord\n" +
                         time + "  clerk  192.168.10.20  681020-1.ord\n" + later +
                         "  boss   10.1.2.3       681020-1.ord\n");
  // --days 30 leaves out the 2001 line and keeps both views made during this test.
  CommandResult recent = Admin(shop, {"card-views", "--days", "30"});
  EXPECT_EQ(recent.out, "TIME                  STAFF  ADDRESS        ORDER\n" + time +
                            "  clerk  192.168.10.20  681020-1.ord\n" + later + "  boss   10.1.2.3       681020-1.ord\n");
  // --days with no number after it fails with exit code 2.
  EXPECT_EQ(Admin(shop, {"card-views", "--days"}).exit_code, 2);
  shop.Remove("card-views.log");
  // With no log, only the header prints, its columns as narrow as their titles.
  EXPECT_EQ(Admin(shop, {"card-views"}).out, "TIME  STAFF  ADDRESS  ORDER\n");
}

// What the request brings (the staff name, the address) cannot end its item
// or its line: one line per view, quotes as apostrophes, control bytes as
// "?", each value cut to 128 bytes.
TEST(Ordsheet, ACardViewLineCannotBeForged) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  // The user name holds quotes, a CR LF, a made-up time line and an escape byte.
  std::string forged_user = "clerk\",\"x\",\"y\"\r\n\"2001-01-01T00:00:00Z\",\"boss\x1b[2J";
  // An address of 300 digits must be cut to 128.
  Post(shop, "ordsheet", "field1=681020-1.ord", {{"REMOTE_USER", forged_user}, {"REMOTE_ADDR", std::string(300, '9')}});
  std::string log = shop.Read("card-views.log");
  EXPECT_EQ(WithoutTime(log), "\"clerk','x','y'?\?'2001-01-01T00:00:00Z','boss?[2J\",\"" + std::string(128, '9') +
                                  "\",\"681020-1.ord\"\r\n");
}

// A view that cannot be recorded shows the number masked: never the clear
// number unrecorded.
TEST(Ordsheet, AnUnrecordedViewShowsTheNumberMasked) {
  ShopDir shop;
  SheetShop().WriteTo(shop);
  WriteOrder(shop, "681020-1.ord", Customer(shop));
  // A directory in the log's place makes the append fail.
  mkdir(shop.PathOf("card-views.log").c_str(), 0755);  // no line can be appended there
  std::string page = Post(shop, "ordsheet", "field1=681020-1.ord", kStaff).out;
  std::string masked = FormCopy("681020-1.ORD", true);
  // All but the last four digits are masked: 19 characters, 15 asterisks and then 1111.
  masked.replace(masked.find("4111 1111 1111 1111"), 19, "***************1111");
  EXPECT_EQ(page, Header("ORDSHEET", "#C0FFC0") + masked + HeadBase("Stock No.") + kStoredItems);
}

}  // namespace
}  // namespace bazaro::testing
