#include "hardening/shop_fixture.h"

#include <filesystem>

namespace bazaro::testing {

void WriteShop(const ShopDir& shop, int records) {
  shop.Write("bazaro.ini", Lines({"\"/bazaro.htm\"", "\"admin@shop.example\"", "\"1-555-0100\"",
                                  "\"catalog.dat\"", "3", "\"Stock No.\"", "\"Description\"",
                                  "\"Price\"", "2", "\"VISA\"", "\"MasterCard\""}));
  std::string catalog;
  for (int i = 1; i <= records; ++i) {
    catalog += "ST-" + std::to_string(100 + i) + ",\"Article number " + std::to_string(i) + "\"," +
               std::to_string(i) + "." + std::to_string(i % 100 < 10 ? 5 : i % 100) + "\r\n";
  }
  shop.Write("catalog.dat", catalog);
}

Snapshot TakeSnapshot(const ShopDir& shop) {
  Snapshot files;
  for (const auto& name : shop.List()) {
    if (std::filesystem::is_regular_file(shop.PathOf(name))) files[name] = shop.Read(name);
  }
  return files;
}

std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::string names;
  auto add = [&names](const std::string& name) { names += (names.empty() ? "" : " ") + name; };
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != bytes) add(name);
  }
  for (const auto& [name, bytes] : after) {
    if (before.find(name) == before.end()) add(name);
  }
  return names;
}

}  // namespace bazaro::testing
