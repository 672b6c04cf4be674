// bazaro-admin run as an operator runs it, on small shops made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shopdata/card_secret.h"
#include "shopdata/order_file.h"
#include "testing/cgi_run.h"
#include "testing/command_run.h"

namespace bazaro::testing {
namespace {

CommandResult Admin(const ShopDir& shop, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", shop.path()});
  return RunCommand("/", "bazaro-admin", args);
}

const std::string kIni = Lines({"\"http://shop.example/bazaro.htm\"", "admin@shop.example", "0-000-000-0000",
                                "catalog.dat", "3", "Stock#", "Description", "Price", "2", "VISA", "MC"});

void WriteShop(const ShopDir& shop, const std::string& catalog) {
  shop.Write("bazaro.ini", kIni);
  shop.Write("catalog.dat", catalog);
}

// --- check ---------------------------------------------------------------

TEST(AdminCheck, SoundShopPassesWithASummary) {
  ShopDir shop;
  WriteShop(shop, Lines({"\"AB-100\",\"WIDGET\",\"2.50\"", "\"CD-200\",\"GADGET, LARGE\",\"1234.5\"",
                         "EF-300,GIZMO,.5"}));
  CommandResult run = Admin(shop, {"check"});
  EXPECT_EQ(run.out, "bazaro.ini, catalog.dat (3 records): no problems\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(AdminCheck, NamesEveryCatalogProblemByLine) {
  ShopDir shop;
  WriteShop(shop, Lines({
                      "\"AB-100\",\"WIDGET\",\"2.50\"",
                      "\"CD-200\",GADGET, LARGE,\"1234.5\"",  // unquoted comma: 4 items
                      "\"ef-300\",\"Gizmo\",\"3\"",           // lower case in fields 1 and 2
                      "\"GH-400\",\"DOOHICKEY\",\"$5\"",      // a currency sign reads as 0
                      "\"IJ-500\",\"THING\",\"1,250.00\"",    // a thousands separator ends the number
                      "\"KL-600\",\"SHORT\"",                 // 2 items
                      "",                                     // blank line in the middle
                      "\"MN-700\",\"LAST\",\"1\"",
                      "",  // blank line at the end
                  }));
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
  WriteShop(shop, Lines({"\"AB-100\",\"WIDGET\",\"2.50\"", "\"CD-200\",\"GADGET", "LARGE\",\"1\"",
                         "\"EF-300,\"GIZMO\",\"3\"", "\"GH-400\",\"THING\",\"4"}));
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
  for (int i = 0; i < 32768; ++i) catalog += "\"AB\",\"C\",\"1\"\r\n";
  WriteShop(shop, catalog);
  CommandResult run = Admin(shop, {"check"});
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
    WriteShop(shop, Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
    shop.Write("bazaro.ini", c.ini);
    CommandResult run = Admin(shop, {"check"});
    EXPECT_EQ(run.out, c.out) << c.ini;
    EXPECT_EQ(run.exit_code, 1) << c.ini;
  }
}

TEST(AdminCheck, MissingConfigurationIsAProblem) {
  ShopDir shop;
  CommandResult run = Admin(shop, {"check"});
  EXPECT_EQ(run.out, "bazaro.ini: File not found (bazaro.ini).\nbazaro.ini (catalog not checked): 1 problem\n");
  EXPECT_EQ(run.exit_code, 1);
}

// --- usage ---------------------------------------------------------------

TEST(AdminUsage, RefusesWhatItCannotDo) {
  ShopDir shop;
  WriteShop(shop, Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"frobnicate"}, {"check", "--all"}, {"orders", "--xml"}, {"sweep"}, {"sweep", "--days"},
      {"sweep", "--days", "-1"}, {"sweep", "--days", "2x"}, {"purge-cards"}, {"purge-cards", "--days", "1.5"}};
  for (const auto& args : wrong) {
    CommandResult run = Admin(shop, args);
    EXPECT_EQ(run.exit_code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: bazaro-admin"), std::string::npos);
  }
  CommandResult missing = RunCommand("/", "bazaro-admin", {"-C", shop.PathOf("nothere"), "check"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("nothere"), std::string::npos);
}

TEST(AdminUsage, WorksInTheCurrentFolderWithoutDashC) {
  ShopDir shop;
  WriteShop(shop, Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
  CommandResult run = RunCommand(shop.path(), "bazaro-admin", {"check"});
  EXPECT_EQ(run.exit_code, 0);
}

// --- orders --------------------------------------------------------------

OrderHeader Customer(const ShopDir& shop, const std::string& name, const std::string& company,
                     const std::string& number) {
  OrderHeader h;
  h.posted = "03/07/2025";
  h.name = name;
  h.company = company;
  h.addr1 = "1 Main St";
  h.city = "Albany";
  h.state = "NY";
  h.card = "VISA";
  h.number = SealCardNumber(number, shop.PathOf("bazaro.key"));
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
    blocks.push_back(MakeOrderItem(ItemValue{"1", false, 0}, "400", record, 2.5, 1000));
    total.Add(1000);
  }
  shop.Write(file, OrderFileBytes(header, blocks, total));
}

TEST(AdminOrders, ListsEveryOrderWithoutItsCardNumber) {
  ShopDir shop;
  WriteShop(shop, "");
  WriteOrder(shop, "681020-10.ord", Customer(shop, "Jane Roe", "Roe, Inc.", "4111111111111111"), 2);
  WriteOrder(shop, "681020-2.ord", Customer(shop, "Al \x1b[2JSmith", "", "5500000000000004"), 0);
  WriteOrder(shop, "16801-1.ORD", Customer(shop, "Bo", "B&B", ""), 1);
  shop.Write("681020.txt", Lines({"\"1\",\"2\""}));

  CommandResult plain = Admin(shop, {"orders"});
  EXPECT_EQ(plain.out,
            "ORDER          DATE        NAME          COMPANY    CITY    STATE  ITEMS     TOTAL\n"
            "16801-1.ORD    03/07/2025  Bo            B&B        Albany  NY         1  1,000.00\n"
            "681020-2.ord   03/07/2025  Al ?[2JSmith             Albany  NY         0      0.00\n"
            "681020-10.ord  03/07/2025  Jane Roe      Roe, Inc.  Albany  NY         2  2,000.00\n");
  EXPECT_EQ(plain.exit_code, 0);

  CommandResult csv = Admin(shop, {"orders", "--csv"});
  EXPECT_EQ(csv.out,
            "order,date,name,company,city,state,items,total\r\n"
            "16801-1.ORD,03/07/2025,Bo,B&B,Albany,NY,1,\"1,000.00\"\r\n"
            "681020-2.ord,03/07/2025,Al \x1b[2JSmith,,Albany,NY,0,0.00\r\n"
            "681020-10.ord,03/07/2025,Jane Roe,\"Roe, Inc.\",Albany,NY,2,\"2,000.00\"\r\n");
  for (const std::string& out : {plain.out, csv.out}) {
    EXPECT_EQ(out.find("4111"), std::string::npos);
    EXPECT_EQ(out.find("enc:"), std::string::npos);
  }
}

TEST(AdminOrders, ADamagedOrderIsNamedAndTheRestListed) {
  ShopDir shop;
  WriteOrder(shop, "681020-1.ord", Customer(shop, "Jane Roe", "", ""), 1);
  shop.Write("681020-2.ord", Lines({"\"POSTED\",\"03/07/2025\"", "\"NAME\",\"Cut Off\""}));
  CommandResult run = Admin(shop, {"orders", "--csv"});
  EXPECT_EQ(run.out,
            "order,date,name,company,city,state,items,total\r\n"
            "681020-1.ord,03/07/2025,Jane Roe,,Albany,NY,1,\"1,000.00\"\r\n");
  EXPECT_EQ(run.err, "bazaro-admin: 681020-2.ord: Read past the end of the file.\n");
  EXPECT_EQ(run.exit_code, 2);
}

TEST(AdminOrders, NoOrdersGiveTheHeadingOnly) {
  ShopDir shop;
  EXPECT_EQ(Admin(shop, {"orders", "--csv"}).out, "order,date,name,company,city,state,items,total\r\n");
  EXPECT_EQ(Admin(shop, {"orders"}).out, "ORDER  DATE  NAME  COMPANY  CITY  STATE  ITEMS  TOTAL\n");
}

}  // namespace
}  // namespace bazaro::testing
