// Files planted in the shop folder by another account of the shop's group:
// a symbolic link or a second name at a name the programs write or trust,
// or a key of the planter's own. Each request ends on the internal-error
// page naming the file, and no file of the shop changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "hardening/shop_fixture.h"
#include "shopdata/card_secret.h"

namespace bazaro::testing {
namespace {

const std::string kCart = std::string(kCallerStem) + ".txt";
const std::string kOrder = std::string(kCallerStem) + "-1.ord";

// How the planter put a file at a name: a symbolic link to another file, or
// a second name of it.
struct Plant {
  const char* what;
  int (*make)(const char* existing, const char* planted);
};
const Plant kPlants[] = {{"symbolic link", symlink}, {"second name", link}};

void PlantIn(const ShopDir& shop, const Plant& plant, const std::string& existing, const std::string& name) {
  ASSERT_EQ(plant.make(shop.PathOf(existing).c_str(), shop.PathOf(name).c_str()), 0) << plant.what;
}

void ExpectRefused(const CgiResult& result, const std::string& name, const std::string& context) {
  EXPECT_NE(result.out.find("Internal Error"), std::string::npos) << context << result.out;
  EXPECT_NE(result.out.find("Permission denied (" + name + ")"), std::string::npos) << context << result.out;
}

// A cart planted as a link to another customer's order: adding to it or
// showing it would have written into the order.
TEST(PlantedFiles, ACartThatLeadsToAnOrderIsRefusedAndTheOrderStays) {
  for (const Plant& plant : kPlants) {
    for (const char* program : {"cartplus", "cartshow"}) {
      ShopDir shop;
      WriteFixtureShop(shop);
      shop.Write(kOrder, SampleOrder());
      PlantIn(shop, plant, kOrder, kCart);
      Snapshot before = TakeSnapshot(shop);
      CgiResult result = Post(shop, program, "field1=7&field2=3");
      std::string context = std::string(program) + " through a " + plant.what + ": ";
      ExpectRefused(result, kCart, context);
      EXPECT_EQ(shop.Read(kOrder), SampleOrder()) << context;
      EXPECT_EQ(Differences(before, TakeSnapshot(shop)), "") << context;
    }
  }
}

// The not-found log planted as a link to the card key: the search text
// would have been appended to the key.
TEST(PlantedFiles, TheNotFoundLogLeadingToTheKeyIsRefusedAndTheKeyStays) {
  for (const Plant& plant : kPlants) {
    ShopDir shop;
    WriteFixtureShop(shop);
    const std::string key(32, 'k');
    shop.WriteSecret("bazaro.key", key);
    PlantIn(shop, plant, "bazaro.key", "notfound.log");
    CgiResult result = Post(shop, "dbscan", "field1=no+such+thing");
    ExpectRefused(result, "notfound.log", plant.what);
    EXPECT_EQ(shop.Read("bazaro.key"), key) << plant.what;
  }
}

// An order planted as a link is not shown: the sheet would show whatever
// file the planter chose.
TEST(PlantedFiles, AnOrderThatIsALinkIsNotShown) {
  ShopDir shop;
  WriteFixtureShop(shop);
  shop.Write("elsewhere.txt", SampleOrder("Planted"));
  PlantIn(shop, kPlants[0], "elsewhere.txt", kOrder);
  ExpectRefused(Post(shop, "ordsheet", "field1=" + kOrder, {{"REMOTE_USER", "clerk"}}), kOrder, "ordsheet: ");
}

// A card key the planter knows: never used to seal a number. The order is
// not stored; the cart and the attempt count stay for the customer's next
// try once the key is mended.
TEST(PlantedFiles, AKeyThatIsNotTheShopsOwnSealsNothing) {
  const std::string known(32, 'K');
  struct Case {
    const char* what;
    std::function<void(const ShopDir&)> plant;
  };
  const Case cases[] = {
      {"a file readable by all", [&](const ShopDir& shop) {
         shop.Write("bazaro.key", known);
         chmod(shop.PathOf("bazaro.key").c_str(), 0644);
       }},
      {"a symbolic link to the owner's file", [&](const ShopDir& shop) {
         shop.WriteSecret("planted.key", known);
         PlantIn(shop, kPlants[0], "planted.key", "bazaro.key");
       }},
      {"a second name of another caller's lock file", [&](const ShopDir& shop) {
         shop.Write("0101.lck", known);
         chmod(shop.PathOf("0101.lck").c_str(), 0600);
         PlantIn(shop, kPlants[1], "0101.lck", "bazaro.key");
       }},
      {"another account's file", [&](const ShopDir& shop) {
         shop.WriteSecret("bazaro.key", known);
         if (chown(shop.PathOf("bazaro.key").c_str(), 65534, 65534) != 0) {
           GTEST_SKIP() << "only root can give a file away";
         }
       }},
  };
  for (const Case& c : cases) {
    ShopDir shop;
    WriteFixtureShop(shop);
    shop.Write(kCart, "\"3\",\"2\"\r\n");
    shop.Write(std::string(kCallerStem) + ".bad", "\"1\"\r\n");
    c.plant(shop);
    if (::testing::Test::IsSkipped()) return;
    Snapshot before = TakeSnapshot(shop);
    CgiResult result = Post(shop, "ordpost", EncodeForm(OrderForm()));
    ExpectRefused(result, "bazaro.key", std::string(c.what) + ": ");
    EXPECT_EQ(Differences(before, TakeSnapshot(shop)), "") << c.what;
    EXPECT_FALSE(shop.Exists(kOrder)) << c.what;
  }
}

}  // namespace
}  // namespace bazaro::testing
