// The operator's commands on a set date: the ages of files and orders are
// counted from the platform's clock, not from the day the test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "programs/bazaro-admin/card_purge.h"
#include "programs/bazaro-admin/sweep.h"
#include "shopdata/caller.h"
#include "shopdata/card_key_rotation.h"
#include "shopdata/order_file.h"
#include "testing/simulated_platform.h"

namespace bazaro::admin {
namespace {

using testing::SimulatedPlatform;

constexpr std::time_t kDay = 86400;
constexpr std::time_t kJune10 = 1781092800;  // 2026-06-10 12:00 UTC

// The shop's files in memory, on a clock that reads 10 June 2026, noon UTC.
class SetDateShop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixing the zone makes conversions to local time, such as the date OrderDate gives, come out
    // the same on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    platform_.SetNow(kJune10);
    platform_.PutFile("bazaro.ini",
                      "\"http://shop.example/bazaro.htm\"\r\nadmin@shop.example\r\n0\r\ncatalog.dat\r\n"
                      "3\r\nStock#\r\nDescription\r\nPrice\r\n0\r\n");
    platform_.PutFile("catalog.dat", "\"AB-100\",\"WIDGET\",\"2.50\"\r\n");
  }
  SimulatedPlatform platform_;
  // Declared after platform_, so the platform it works on is constructed first and destroyed last.
  FileSystem files_{platform_};
};

TEST_F(SetDateShop, SweepCountsIdleDaysFromTheClock) {
  std::string idle = CallerStem("192.168.10.20");
  std::string busy = CallerStem("192.168.10.21");
  // Eight and six days idle against a limit of seven: only the first cart is past it.
  platform_.PutFile(CartFileName(idle), "\"1\",\"2\"\r\n", kJune10 - 8 * kDay);
  platform_.PutFile(CartFileName(busy), "\"1\",\"2\"\r\n", kJune10 - 6 * kDay);
  std::vector<std::string> removed;
  // The callback receives the name of each file the sweep removes.
  SweepReport report = SweepShop(files_, 7, false, [&](const std::string& name) { removed.push_back(name); });
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(removed, std::vector<std::string>{CartFileName(idle)});
  // The removed cart is gone from the platform as well, not only reported.
  EXPECT_FALSE(platform_.FileBytes(CartFileName(idle)));
  EXPECT_TRUE(platform_.FileBytes(CartFileName(busy)));
}

TEST_F(SetDateShop, OrdersAreDatedAndPurgedByTheClock) {
  EXPECT_EQ(OrderDate(files_), "06/10/2026");
  OrderHeader order;
  order.posted = OrderDate(files_);
  order.name = "Jane Roe";
  // A sealed number gives the purge something to mask.
  order.number = SealCardNumber(files_, "4111111111111111");
  platform_.PutFile("681020-1.ord", OrderFileBytes(order, {}, Currency()));
  auto purge = [this](int days) {
    std::vector<std::string> masked;
    auto mask = [&](const std::string& name) { masked.push_back(name); };
    // The second callback is ignored; each run must end without failures.
    EXPECT_TRUE(PurgeCardNumbers(files_, days, mask, [](const std::string&) {}).failures.empty());
    return masked;
  };
  platform_.SetNow(kJune10 + 30 * kDay);  // 10 July: exactly 30 days old
  EXPECT_EQ(purge(30), std::vector<std::string>{});
  // One day later the order is older than the limit and is masked, so the age must exceed the
  // days, not equal them.
  platform_.SetNow(kJune10 + 31 * kDay);
  EXPECT_EQ(purge(30), std::vector<std::string>{"681020-1.ord"});
  // The mask keeps the last four digits behind asterisks.
  EXPECT_NE(platform_.FileBytes("681020-1.ord")->find("\"NUMBER\",\"************1111\""), std::string::npos);
}

}  // namespace
}  // namespace bazaro::admin
