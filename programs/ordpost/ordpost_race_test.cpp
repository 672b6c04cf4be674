// Many orders of one stem at the same time: callers who share a stem keep
// filling the one cart and posting the order form in parallel processes.
// Every cart line must end up in exactly one stored order, every stored
// order in a file of its own that its thank-you page names, and no file may
// hold a card number in the clear.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/caller.h"
#include "shopdata/card_secret.h"
#include "shopdata/item_reader.h"
#include "shopdata/order_file.h"
#include "testing/cgi_run.h"

namespace bazaro::testing {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

constexpr int kWorkers = 8;
constexpr int kRounds = 6;
constexpr const char* kCardNumber = "4111111111111111";

void AppendLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
  close(fd);
}

// One customer: adds a line to the cart as the cart programs do (under the
// cart lock, one write), then sends the order form. Reports each page. Each
// line is an item of its own (its quantity tells it), so that an order,
// which sums the lines of one item, still shows every line apart.
[[noreturn]] void Customer(const ShopDir& shop, const std::string& results, int worker) {
  for (int round = 0; round < kRounds; ++round) {
    int quantity = worker * 100 + round + 1;
    {
      CartLock lock(files, shop.PathOf("681020"));
      int item = worker * kRounds + round + 1;
      AppendLine(shop.PathOf("681020.txt"),
                 "\"" + std::to_string(item) + "\",\"" + std::to_string(quantity) + "\"\r\n");
    }
    std::string body = "field1=w" + std::to_string(worker) + "r" + std::to_string(round) + "&field12=" +
                       kCardNumber + "&field13=12%2F99";
    std::string page = Post(shop, "ordpost", body).out;
    std::string marker = "Your order number is: ";
    size_t at = page.find(marker);
    if (at != std::string::npos) {
      size_t end = page.find('<', at);
      AppendLine(results, page.substr(at + marker.size(), end - at - marker.size()) + "\n");
    } else if (page.find("THANK YOU") != std::string::npos || page.find("Error") != std::string::npos ||
               page.find("Your Cart is Empty") == std::string::npos ||
               page.find("Home Page") == std::string::npos) {
      AppendLine(results, "BAD PAGE\n");
    }
  }
  _exit(0);
}

TEST(OrdpostRace, ConcurrentOrdersOfOneStemAreAllKeptApart) {
  ShopDir shop;
  ShopDir results_dir;
  std::string results = results_dir.PathOf("thanked");
  shop.Write("bazaro.ini", Lines({"http://shop.example/", "admin@shop.example", "0-000-000-0000", "catalog.txt",
                                  "3", "Stock#", "Description", "Price"}));
  std::string catalog;
  for (int item = 1; item <= kWorkers * kRounds; ++item) catalog += "\"AB-" + std::to_string(item) + "\",\"WIDGET\",\"2.50\"\r\n";
  shop.Write("catalog.txt", catalog);

  std::vector<pid_t> children;
  for (int worker = 0; worker < kWorkers; ++worker) {
    pid_t pid = fork();
    if (pid == 0) Customer(shop, results, worker);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::vector<std::string> thanked;
  std::istringstream lines(results_dir.Read("thanked"));
  for (std::string line; std::getline(lines, line);) thanked.push_back(line);
  std::sort(thanked.begin(), thanked.end());
  EXPECT_EQ(std::adjacent_find(thanked.begin(), thanked.end()), thanked.end()) << "an order number given twice";

  std::vector<std::string> orders;
  std::vector<int> quantities;
  for (const std::string& name : shop.List()) {
    std::string bytes = shop.Read(name);
    EXPECT_EQ(bytes.find(kCardNumber), std::string::npos) << name << " holds the card number in the clear";
    if (name.size() < 4 || name.substr(name.size() - 4) != ".ord") continue;
    orders.push_back(name);
    ItemReader reader(files, shop.PathOf(name));
    OrderHeader header = ReadOrderHeader(reader);
    EXPECT_EQ(ShownCardNumber(files, header.number, shop.PathOf("bazaro.key")), kCardNumber) << name;
    ItemValue item;
    std::string quantity;
    while (ReadOrderItem(reader, item, quantity)) quantities.push_back(std::stoi(quantity));
  }
  // Every thank-you page names a file of its own, and every file was thanked for.
  EXPECT_EQ(orders, thanked);
  EXPECT_FALSE(orders.empty());
  // Every line added to the cart is in exactly one order.
  std::vector<int> added;
  for (int worker = 0; worker < kWorkers; ++worker) {
    for (int round = 0; round < kRounds; ++round) added.push_back(worker * 100 + round + 1);
  }
  std::sort(quantities.begin(), quantities.end());
  EXPECT_EQ(quantities, added);
  // No cart, attempt record or temporary file is left.
  for (const std::string& name : shop.List()) {
    bool expected = name.substr(name.size() - 4) == ".ord" || name == "681020.lck" || name == "bazaro.ini" ||
                    name == "bazaro.key" || name == "bazaro.key.lck" || name == "catalog.txt";
    EXPECT_TRUE(expected) << name;
  }
}

}  // namespace
}  // namespace bazaro::testing
