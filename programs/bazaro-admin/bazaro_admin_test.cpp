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

#include "shopdata/card_key_rotation.h"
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
      {"sweep", "--days", "-1"}, {"sweep", "--days", "2x"}, {"purge-cards"}, {"purge-cards", "--days", "1.5"},
      {"make-key", "now"}, {"rekey", "--all"}};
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
    EXPECT_EQ(out.find("enc"), std::string::npos);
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

// --- sweep ---------------------------------------------------------------

// Sets a file's modification time to `seconds` ago.
void Age(const ShopDir& shop, const std::string& name, long seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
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
  for (const std::string& name : shop.List()) Age(shop, name, 3 * kDay + kHour);
  Age(shop, "1020.txt", kHour);
  Age(shop, "2020.bad", kDay);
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
  EXPECT_EQ(shop.List(), before);  // nothing removed, no lock file made

  CommandResult run = Admin(shop, {"sweep", "--days", "3"});
  EXPECT_EQ(run.out, removed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(shop.List(), (std::vector<std::string>{"0001.ORD", "1020.lck", "1020.txt", "2020.bad", "2020.txt",
                                                   "681020-1.ord", "681020-order.Xy34Zw.tmp", "bazaro.ini",
                                                   "bazaro.key", "cafe.txt", "notfound.log"}));

  EXPECT_EQ(Admin(shop, {"sweep", "--days", "3"}).out, "");
  CommandResult younger = Admin(shop, {"sweep", "--days", "0"});
  EXPECT_EQ(younger.out, "1020.txt\n1020.lck\n2020.txt\n2020.bad\n");
}

TEST(AdminSweep, KeepsCallersYoungerThanTheDays) {
  ShopDir shop;
  WriteSweepShop(shop);
  CommandResult run = Admin(shop, {"sweep", "--days", "4"});
  EXPECT_EQ(run.out, "681020.txt.Ab12Cd.tmp\nbazaro.key.Qw12Er\n0101.lck\n");
  EXPECT_TRUE(shop.Exists("681020.txt"));
}

TEST(AdminSweep, RefusesAShopWithoutItsConfiguration) {
  ShopDir shop;
  shop.Write("681020.txt", "\"1\",\"1\"\r\n");
  Age(shop, "681020.txt", 9 * kDay);
  CommandResult run = Admin(shop, {"sweep", "--days", "1"});
  EXPECT_EQ(run.exit_code, 2);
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
  for (int i = 1; i <= 40; ++i) catalog += "\"AB-" + std::to_string(i) + "\",\"WIDGET\",\"1\"\r\n";
  shop.Write("bazaro.ini", kIni);
  shop.Write("catalog.dat", catalog);

  std::atomic<int> adding{2};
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
  while (adding > 0) {
    CommandResult run = Admin(shop, {"sweep", "--days", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (run.out.find("681020.txt") != std::string::npos) ++carts_swept;
  }
  one.join();
  two.join();
  RecordProperty("carts_swept", carts_swept);

  Get(shop, "cartshow");
  std::vector<bool> present(41, false);
  if (shop.Exists("681020.txt")) {
    std::string cart = shop.Read("681020.txt");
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
  OrderHeader old_order = Customer(shop, "Jane Roe", "", "4111 1111 1111 1111");
  old_order.posted = "01/02/2020";
  WriteOrder(shop, "681020-1.ord", old_order, 1);
  OrderHeader quoted = Customer(shop, "Al", "", "12345\"78");  // a quote among the last four
  quoted.posted = "12/31/2019";
  WriteOrder(shop, "681020-2.ord", quoted, 0);
  OrderHeader no_number = Customer(shop, "Bo", "", "");
  no_number.posted = "01/02/2020";
  WriteOrder(shop, "681020-3.ord", no_number, 1);
  WriteOrder(shop, "681020-4.ord", Customer(shop, "New", "", "5500000000000004"), 1);
  OrderHeader today = Customer(shop, "Today", "", "5500000000000004");
  today.posted = OrderDate();
  WriteOrder(shop, "681020-5.ord", today, 1);
  std::vector<std::string> before;
  for (int k = 1; k <= 5; ++k) before.push_back(shop.Read("681020-" + std::to_string(k) + ".ord"));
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
  std::string new_number = resealed.substr(number_at + 10, resealed.find('"', number_at + 10) - number_at - 10);
  EXPECT_EQ(resealed, with_number(before[4], today.number, new_number));
  EXPECT_NE(shop.Read("bazaro.key"), old_key);
  EXPECT_FALSE(shop.Exists("bazaro.key.next"));
  struct stat st;
  ASSERT_EQ(stat(shop.PathOf("681020-1.ord").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the order keeps its access rights

  // A second run changes nothing.
  std::string first = shop.Read("681020-1.ord");
  EXPECT_EQ(Admin(shop, {"purge-cards", "--days", "0"}).out, "");
  EXPECT_EQ(shop.Read("681020-1.ord"), first);
  // No temporary file left: the orders, bazaro.ini, the catalog, the key
  // and the two lock files of the key's use and its rotation.
  EXPECT_EQ(shop.List().size(), 10u);

  // The order desk shows the masked number as it stands.
  std::string sheet = Post(shop, "ordsheet", "field1=681020-1.ord", {{"REMOTE_USER", "clerk"}}).out;
  EXPECT_NE(sheet.find("name=\"field12\" size=30 value=\"***************1111\">"), std::string::npos) << sheet;
  std::string fresh = Post(shop, "ordsheet", "field1=681020-5.ord", {{"REMOTE_USER", "clerk"}}).out;
  EXPECT_NE(fresh.find("value=\"5500000000000004\">"), std::string::npos);
}

TEST(AdminPurgeCards, LeavesWhatItCannotReadAndSaysSo) {
  ShopDir shop;
  OrderHeader foreign = Customer(shop, "Jane Roe", "", "4111111111111111");
  foreign.posted = "01/02/2020";
  foreign.number = SealCardNumber("4111111111111111", shop.PathOf("other.key"));
  WriteOrder(shop, "681020-1.ord", foreign, 1);
  OrderHeader undated = Customer(shop, "Bo", "", "4111111111111111");
  undated.posted = "2020-01-02";
  WriteOrder(shop, "681020-2.ord", undated, 1);
  std::string one = shop.Read("681020-1.ord");
  std::string two = shop.Read("681020-2.ord");
  CommandResult run = Admin(shop, {"purge-cards", "--days", "30"});
  EXPECT_EQ(run.out, "");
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
  EXPECT_TRUE(made.out.starts_with("bazaro.key: made, key ")) << made.out;
  EXPECT_EQ(made.out.size(), 39u) << made.out;  // the id: 16 hex digits
  EXPECT_EQ(made.exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat(shop.PathOf("bazaro.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  const std::string key = shop.Read("bazaro.key");
  CommandResult again = Admin(shop, {"make-key"});
  EXPECT_EQ(again.out, "bazaro.key: present, key " + made.out.substr(22));
  // Sealed numbers name the key by that id.
  std::string id = made.out.substr(22, 16);
  EXPECT_TRUE(SealCardNumber("4111", shop.PathOf("bazaro.key")).starts_with("enc2:" + id + ":"));
  EXPECT_EQ(shop.Read("bazaro.key"), key);

  chmod(shop.PathOf("bazaro.key").c_str(), 0644);
  CommandResult planted = Admin(shop, {"make-key"});
  EXPECT_EQ(planted.exit_code, 2);
  EXPECT_NE(planted.err.find("Permission denied (bazaro.key)"), std::string::npos) << planted.err;
  EXPECT_EQ(shop.Read("bazaro.key"), key);

  // No key made while an order holds a number sealed with a lost one.
  ShopDir lost;
  WriteOrder(lost, "681020-1.ord", Customer(lost, "Jane Roe", "", "4111111111111111"), 1);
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
  WriteShop(shop, Lines({"\"AB-100\",\"WIDGET\",\"2.50\""}));
  // The first order as stored before keys were rotated: "enc:" and the box
  // alone, without the key's id. The sheet reads it.
  OrderHeader legacy = Customer(shop, "Jane Roe", "", "4111111111111111");
  legacy.number = "enc:" + legacy.number.substr(legacy.number.rfind(':') + 1);
  WriteOrder(shop, "681020-1.ord", legacy, 1);
  EXPECT_NE(Post(shop, "ordsheet", "field1=681020-1.ord", {{"REMOTE_USER", "clerk"}}).out.find(
                "value=\"4111111111111111\">"),
            std::string::npos);
  const std::string old_key = shop.Read("bazaro.key");

  std::optional<CardKeyInUse> in_flight(std::in_place, shop.PathOf("bazaro.key"));
  OrderHeader late = Customer(shop, "Late", "", "5500000000000004");
  CommandResult run;
  std::atomic<bool> done{false};
  std::thread rekey([&] {
    run = Admin(shop, {"rekey"});
    done = true;
  });
  for (int i = 0; i < 500 && !shop.Exists("bazaro.key.next"); ++i) usleep(10000);
  usleep(200000);
  EXPECT_FALSE(done) << "the rotation did not wait for the order in flight";
  WriteOrder(shop, "681020-2.ord", late, 1);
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
