// Crashes and full disks while the shop writes its files. A program is
// killed with SIGKILL at random moments while it rewrites a large cart,
// stores an order or counts a failed card check, hundreds of times; after
// every round each data file must be as it was before or as it is after a
// whole run (never partial, never lost), and the order desk must list only
// complete orders. Then every writer runs against a file-size limit (a full
// disk): the request ends with the error page and nothing stored is harmed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hardening/shop_fixture.h"
#include "testing/cgi_run.h"

namespace bazaro::testing {
namespace {

const std::string kCart = std::string(kCallerStem) + ".txt";
const std::string kBad = std::string(kCallerStem) + ".bad";
const std::string kOldOrder = std::string(kCallerStem) + "-1.ord";
const std::string kNewOrder = std::string(kCallerStem) + "-2.ord";
const std::string kRecord = "\"1\"\r\n";

std::string Repeat(const std::string& bytes, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += bytes;
  return out;
}

// The seed of this run's random moments, shown with every failure so that
// a failing run can be repeated (SHOP_FAULT_SEED).
unsigned Seed() {
  static const unsigned seed = [] {
    const char* given = std::getenv("SHOP_FAULT_SEED");
    return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                 : static_cast<unsigned>(std::random_device{}());
  }();
  return seed;
}

// Microseconds one unkilled run takes (the middle of five runs).
long RunTime(const std::function<void()>& run) {
  std::vector<long> times;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    auto took = std::chrono::steady_clock::now() - start;
    times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

bool IsTemporary(const std::string& name) { return name.ends_with(".tmp") || name.find(".XXX") != std::string::npos; }

// Removes what killed runs leave behind (unfinished temporary files) and
// returns how many there were.
int RemoveTemporaries(const ShopDir& shop) {
  int count = 0;
  for (const auto& name : shop.List()) {
    if (name.ends_with(".tmp") || name.starts_with("bazaro.key.")) {
      shop.Remove(name);
      ++count;
    }
  }
  return count;
}

// An order file with its date and sealed card number left out: the rest
// of its bytes are fixed by the form and the cart.
std::string WithoutDateAndNumber(const std::string& order) {
  std::string out;
  size_t start = 0;
  while (start < order.size()) {
    size_t end = order.find("\r\n", start);
    end = end == std::string::npos ? order.size() : end + 2;
    std::string line = order.substr(start, end - start);
    if (!line.starts_with("\"POSTED\",") && !line.starts_with("\"NUMBER\",")) out += line;
    start = end;
  }
  return out;
}

// The order files the order desk lists, read from its page.
std::set<std::string> ListedOrders(const ShopDir& shop) {
  CgiResult page = Get(shop, "ordpick", "", {{"REMOTE_USER", "clerk"}});
  std::set<std::string> names;
  const std::string marker = "name=\"field1\" value=\"";
  for (size_t at = page.out.find(marker); at != std::string::npos; at = page.out.find(marker, at + 1)) {
    size_t begin = at + marker.size();
    names.insert(page.out.substr(begin, page.out.find('"', begin) - begin));
  }
  return names;
}

std::set<std::string> OrderFilesIn(const ShopDir& shop) {
  std::set<std::string> names;
  for (const auto& name : shop.List()) {
    if (name.ends_with(".ord")) names.insert(name);
  }
  return names;
}

class KillAtRandomMoments : public ::testing::Test {
 protected:
  void SetUp() override { random_.seed(Seed()); }

  // A moment within the run, or a little after it ends.
  long Moment(long run_time) {
    return std::uniform_int_distribution<long>(1, run_time + run_time / 4 + 1)(random_);
  }

  ShopDir shop_;
  std::mt19937 random_;
};

// cartshow rewrites a cart of 3,000 lines into one of 1,500.
TEST_F(KillAtRandomMoments, ConsolidatingALargeCart) {
  SCOPED_TRACE("SHOP_FAULT_SEED=" + std::to_string(Seed()));
  WriteFixtureShop(shop_, 1500);
  std::string before;
  for (int i = 1; i <= 1500; ++i) before += "\"" + std::to_string(i) + "\",\"1\"\r\n";
  for (int i = 1; i <= 1500; ++i) before += "\"" + std::to_string(i) + "\",\"2\"\r\n";
  shop_.Write(kCart, before);
  const Snapshot untouched = TakeSnapshot(shop_);

  auto show = [this](long kill_after_us) {
    CgiRequest request;
    request.program = "cartshow";
    request.env = {{"REMOTE_ADDR", kCallerAddr}};
    request.kill_after_us = kill_after_us;
    return RunCgi(shop_, request);
  };
  const long run_time = RunTime([&] {
    shop_.Write(kCart, before);
    show(0);
  });
  const std::string after = shop_.Read(kCart);
  ASSERT_NE(after, before) << "cartshow did not consolidate the cart";

  int killed = 0, kept_before = 0, leftovers = 0;
  for (int round = 0; round < 300; ++round) {
    shop_.Write(kCart, before);
    CgiResult result = show(Moment(run_time));
    killed += result.signal == SIGKILL;
    const std::string cart = shop_.Read(kCart);
    ASSERT_TRUE(cart == before || cart == after) << "round " << round << ": the cart is "
                                                  << cart.size() << " bytes, neither before nor after";
    kept_before += cart == before;
    leftovers += RemoveTemporaries(shop_);
    Snapshot now = TakeSnapshot(shop_);
    now[kCart] = before;
    ASSERT_EQ(Differences(untouched, now), "") << "round " << round;
  }
  EXPECT_GT(killed, 0) << "no run was killed: the moments are too late";
  EXPECT_GT(kept_before, 0) << "no run was killed before its rewrite";
  RecordProperty("killed", killed);
  RecordProperty("leftover_temporaries", leftovers);
  std::printf("cartshow: %d of 300 runs killed, %d left the cart as before, %d temporary files left\n",
              killed, kept_before, leftovers);
}

class KillWhileOrdering : public KillAtRandomMoments {
 protected:
  void SetUp() override {
    KillAtRandomMoments::SetUp();
    WriteFixtureShop(shop_, 200);
    for (int i = 1; i <= 40; ++i) cart_ += "\"" + std::to_string(i * 5) + "\",\"" + std::to_string(i % 7 + 1) + "\"\r\n";
    shop_.Write(kOldOrder, SampleOrder());
  }

  CgiResult Order(const std::string& card_number, long kill_after_us) {
    auto form = OrderForm();
    for (auto& [field, value] : form) {
      if (field == "field12") value = card_number;
    }
    CgiRequest request;
    request.program = "ordpost";
    request.env = {{"REMOTE_ADDR", kCallerAddr}, {"REQUEST_METHOD", "POST"}};
    request.body = EncodeForm(form);
    request.kill_after_us = kill_after_us;
    return RunCgi(shop_, request);
  }

  // The order desk lists exactly the order files there are, each complete.
  void CheckOrderDesk(int round) {
    std::set<std::string> files = OrderFilesIn(shop_);
    EXPECT_EQ(ListedOrders(shop_), files) << "round " << round;
    for (const auto& name : files) {
      EXPECT_FALSE(IsTemporary(name)) << name;
      EXPECT_TRUE(shop_.Read(name).ends_with("\"Order Total\",\"" + total_ + "\"\r\n") ||
                  name == kOldOrder)
          << "round " << round << ": " << name << " is not complete";
    }
  }

  std::string cart_;
  std::string total_;
};

// ordpost stores an order: the order file appears whole or not at all, the
// cart and the card-attempt file go only once the order is stored, and the
// shop's key is made whole (half the rounds start without one).
TEST_F(KillWhileOrdering, StoringAnOrder) {
  SCOPED_TRACE("SHOP_FAULT_SEED=" + std::to_string(Seed()));
  const std::string bad = kRecord;
  auto reset = [&](bool with_key, const std::string& key) {
    shop_.Write(kCart, cart_);
    shop_.Write(kBad, bad);
    shop_.Remove(kNewOrder);
    if (with_key) {
      shop_.WriteSecret("bazaro.key", key);
    } else {
      shop_.Remove("bazaro.key");
    }
  };
  const long run_time = RunTime([&] {
    reset(false, "");
    Order("4111111111111111", 0);
  });
  ASSERT_TRUE(shop_.Exists(kNewOrder)) << "ordpost did not store the order";
  const std::string expected = WithoutDateAndNumber(shop_.Read(kNewOrder));
  const std::string total_line = expected.substr(expected.rfind("\"Order Total\""));
  total_ = total_line.substr(15, total_line.size() - 15 - 3);
  const std::string key = shop_.Read("bazaro.key");
  ASSERT_EQ(key.size(), 32u);

  int killed = 0, stored = 0, leftovers = 0;
  for (int round = 0; round < 200; ++round) {
    reset(round % 2 == 0, key);
    CgiResult result = Order("4111111111111111", Moment(run_time));
    killed += result.signal == SIGKILL;
    const bool has_order = shop_.Exists(kNewOrder);
    stored += has_order;
    if (has_order) {
      ASSERT_EQ(WithoutDateAndNumber(shop_.Read(kNewOrder)), expected) << "round " << round << ": a partial order";
    }
    if (shop_.Exists(kCart)) {
      ASSERT_EQ(shop_.Read(kCart), cart_) << "round " << round;
    } else {
      ASSERT_TRUE(has_order) << "round " << round << ": the cart is gone and no order was stored";
    }
    if (shop_.Exists(kBad)) {
      ASSERT_EQ(shop_.Read(kBad), bad) << "round " << round;
    } else {
      ASSERT_TRUE(has_order) << "round " << round << ": the attempt count is gone without an order";
    }
    if (shop_.Exists("bazaro.key")) {
      ASSERT_EQ(shop_.Read("bazaro.key").size(), 32u) << "round " << round << ": a partial key";
    } else {
      ASSERT_FALSE(has_order) << "round " << round << ": an order sealed with a key that is gone";
    }
    ASSERT_EQ(shop_.Read(kOldOrder), SampleOrder()) << "round " << round;
    CheckOrderDesk(round);
    if (has_order) {
      CgiResult sheet = Post(shop_, "ordsheet", EncodeForm({{"field1", kNewOrder}}), {{"REMOTE_USER", "clerk"}});
      ASSERT_EQ(sheet.out.find("Internal Error"), std::string::npos) << "round " << round << sheet.out;
    }
    leftovers += RemoveTemporaries(shop_);
  }
  EXPECT_GT(killed, 0);
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, 200);
  std::printf("ordpost: %d of 200 runs killed, %d stored the order, %d temporary files left\n", killed,
              stored, leftovers);
}

// ordpost counts a failed card check: the attempt file grows by one whole
// record or not at all; the third failure deletes the cart and the file,
// the cart first, so a crash never leaves a cart without its count.
TEST_F(KillWhileOrdering, CountingAFailedCardCheck) {
  SCOPED_TRACE("SHOP_FAULT_SEED=" + std::to_string(Seed()));
  const long run_time = RunTime([&] {
    shop_.Write(kCart, cart_);
    shop_.Write(kBad, kRecord);
    Order("4111111111111112", 0);
  });
  ASSERT_EQ(shop_.Read(kBad), Repeat(kRecord, 2)) << "the failed check was not counted";

  int killed = 0;
  for (int round = 0; round < 240; ++round) {
    const int records = round % 3;
    shop_.Write(kCart, cart_);
    if (records == 0) {
      shop_.Remove(kBad);
    } else {
      shop_.Write(kBad, Repeat(kRecord, records));
    }
    CgiResult result = Order("4111111111111112", Moment(run_time));
    killed += result.signal == SIGKILL;
    const bool has_cart = shop_.Exists(kCart);
    const std::string count = shop_.Exists(kBad) ? shop_.Read(kBad) : "";
    if (has_cart) {
      ASSERT_EQ(shop_.Read(kCart), cart_) << "round " << round;
    }
    if (records < 2) {
      ASSERT_TRUE(has_cart) << "round " << round;
      ASSERT_TRUE(count == Repeat(kRecord, records) || count == Repeat(kRecord, records + 1))
          << "round " << round << ": the attempt file holds " << count.size() << " bytes";
    } else {
      ASSERT_TRUE(count == Repeat(kRecord, 2) || count == Repeat(kRecord, 3) || count.empty())
          << "round " << round << ": the attempt file holds " << count.size() << " bytes";
      ASSERT_TRUE(has_cart || count != Repeat(kRecord, 2)) << "round " << round;
    }
    ASSERT_EQ(OrderFilesIn(shop_), std::set<std::string>{kOldOrder}) << "round " << round;
    RemoveTemporaries(shop_);
  }
  EXPECT_GT(killed, 0);
  std::printf("ordpost with a bad card number: %d of 240 runs killed\n", killed);
}

// The disk fills up: every writer meets a write that fails (a file-size
// limit, beyond which a write fails as on a full disk). The request ends
// with the error page; what was stored stays as it was, and nothing is
// left half written.
class FullDisk : public ::testing::Test {
 protected:
  CgiResult Run(const std::string& program, const std::string& body, long long limit) {
    CgiRequest request;
    request.program = program;
    request.env = {{"REMOTE_ADDR", kCallerAddr}, {"REQUEST_METHOD", "POST"}};
    request.body = body;
    request.file_size_limit = limit;
    request.stdout_is_pipe = true;  // the page itself is not limited
    return RunCgi(shop_, request);
  }

  void ExpectErrorPage(const CgiResult& result, const std::string& what) {
    EXPECT_NE(result.out.find("<TITLE>Internal Error</TITLE>"), std::string::npos) << what << "\n" << result.out;
    EXPECT_TRUE(result.out.ends_with(Footer())) << what;
  }

  ShopDir shop_;
};

TEST_F(FullDisk, EveryWriterEndsWithTheErrorPageAndHarmsNothing) {
  WriteFixtureShop(shop_, 3000);
  std::string cart;
  for (int i = 1; i <= 300; ++i) cart += "\"" + std::to_string(i) + "\",\"1\"\r\n";
  for (int i = 1; i <= 300; ++i) cart += "\"" + std::to_string(i) + "\",\"2\"\r\n";
  const std::string log = Lines({"\"FIRST SEARCH\""});

  struct Case {
    std::string what;
    std::string program;
    std::string body;
    long long limit;
  };
  const std::vector<Case> cases = {
      // The consolidated cart does not fit.
      {"consolidating the cart", "cartshow", "", 100},
      {"consolidating the cart for the order form", "cartform", "", 100},
      // The added line fits only in part.
      {"adding to the cart", "cartplus", "field1=7&field2=3", static_cast<long long>(cart.size()) + 4},
      {"cancelling a cart line", "zeroitem", "field1=1", static_cast<long long>(cart.size()) + 4},
      // The order does not fit; then the shop's new key does not.
      {"storing an order", "ordpost", EncodeForm(OrderForm()), 300},
      {"making the shop's key", "ordpost", EncodeForm(OrderForm()), 10},
      // The failed check's record fits only in part.
      {"counting a failed card check", "ordpost", "field12=4111111111111112&field13=12/29", 12},
      // The not-found log's line fits only in part.
      {"logging a search", "dbscan", "field1=NOTHING+LIKE+IT", static_cast<long long>(log.size()) + 4},
  };
  for (const Case& c : cases) {
    if (!Built(c.program)) continue;
    SCOPED_TRACE(c.what);
    for (const auto& name : shop_.List()) {
      if (name != "bazaro.ini" && name != "catalog.dat") shop_.Remove(name);
    }
    shop_.Write(kCart, cart);
    shop_.Write(kBad, Repeat(kRecord, 2));
    shop_.Write("notfound.log", log);
    shop_.Write(kOldOrder, SampleOrder());
    if (c.limit > 32) shop_.WriteSecret("bazaro.key", std::string(32, 'k'));
    const Snapshot before = TakeSnapshot(shop_);
    ExpectErrorPage(Run(c.program, c.body, c.limit), c.what);
    EXPECT_EQ(Differences(before, TakeSnapshot(shop_)), "");
  }
}

}  // namespace
}  // namespace bazaro::testing
