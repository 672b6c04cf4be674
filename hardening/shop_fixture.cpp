/*
 * Builds the hardening tests' shop and its fixed data, and compares shop folders. HardeningShop
 * fills a TestShop with quoted configuration items and a generated catalog. SampleOrder and
 * OrderForm give the bytes of a stored order and the pairs of a valid order form, and EncodeForm
 * turns such pairs into a request body. TakeSnapshot reads every regular file except lock files
 * into a map by name, and Differences names each file added, removed or changed between two such
 * maps, so a test snapshots the folder before a request and compares it with one taken after.
 */
#include "hardening/shop_fixture.h"

#include <filesystem>

#include "text/toolkit.h"

namespace bazaro::testing {

TestShop HardeningShop(int records) {
  std::string catalog;
  for (int i = 1; i <= records; ++i) {
    // Record i gets stock number 100+i and a price whose decimals are i%100, or 5 when that is
    // below 10: record 3 gives ST-103,"Article number 3",3.5 and record 12 gives ST-112,"Article
    // number 12",12.12.
    catalog += "ST-" + std::to_string(100 + i) + ",\"Article number " + std::to_string(i) + "\"," +
               std::to_string(i) + "." + std::to_string(i % 100 < 10 ? 5 : i % 100) + "\r\n";
  }
  return TestShop()
      .Home("\"/bazaro.htm\"")
      .Admin("\"admin@shop.example\"")
      .Fax("\"1-555-0100\"")
      .CatalogName("\"catalog.dat\"")
      .Columns({"\"Stock No.\"", "\"Description\"", "\"Price\""})
      .CardTypes({"\"VISA\"", "\"MasterCard\""})
      .Catalog(catalog);
}

std::string SampleOrder(const std::string& name) {
  // Only the NAME line varies; the single item block matches catalog record 3, two at 3.50 for a
  // net and total of 7.00.
  return Lines({"\"POSTED\",\"01/02/2024\"", "\"NAME\",\"" + name + "\"", "\"COMPANY\",\"\"",
                "\"ADDR1\",\"1 Main St\"", "\"ADDR2\",\"\"", "\"CITY\",\"Town\"", "\"STATE\",\"CA\"",
                "\"ZIP\",\"12345\"", "\"COUNTY\",\"USA\"", "\"PHONE\",\"555-0100\"", "\"FAX\",\"\"",
                "\"EMAIL\",\"jane@example.com\"", "\"CARD\",\"\"", "\"NUMBER\",\"\"", "\"EXPIRES\",\"\"",
                "\"COD\",\"None\"", "\"COMMENT:\"", "\"Thanks\"", "\"-------------------------------\"",
                "\"item#\",\"3\"", "\"Stock#\",\"ST-103          \"",
                "\"Description\",\"Article number 3                 \"", "\"Quantity\",\"2\"",
                "\"Each\",\"3.50\"", "\"Net\",\"7.00\"", "\"===============================\"",
                "\"Order Total\",\"7.00\""});
}

std::vector<std::pair<std::string, std::string>> OrderForm() {
  // field11 names one of the two card types HardeningShop configures, so the form passes as valid.
  return {{"field1", "Jane Roe"},    {"field2", "Roe Tools"},   {"field3", "1 Main St"},
          {"field4", "Suite 2"},     {"field5", "Town"},        {"field6", "ca"},
          {"field7", "12345"},       {"field8", "555-0100"},    {"field9", "555-0101"},
          {"field10", "jane@example.com"}, {"field11", "VISA"}, {"field12", "4111111111111111"},
          {"field13", "12/29"},      {"field14", "None"},       {"Field15", "Leave it at the door"},
          {"field16", "USA"}};
}

std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string body;
  for (const auto& [name, value] : pairs) {
    // The separator goes only between pairs, so an empty list gives an empty body.
    if (!body.empty()) body += '&';
    // Names and values are both encoded, so markup, quotes and NUL bytes arrive at the program
    // exactly as given.
    body += UrlEncode(name) + "=" + UrlEncode(value);
  }
  return body;
}

bool Built(const std::string& program) { return std::filesystem::exists(ProgramPath(program)); }

Snapshot TakeSnapshot(const ShopDir& shop) {
  Snapshot files;
  for (const auto& name : shop.List()) {
    // Skipped so that a lock file a request creates or leaves behind does not count as a change.
    if (name.ends_with(".lck")) continue;
    // is_regular_file follows symbolic links, so a link to a regular file is recorded with its
    // target's bytes; folders and dangling links are left out.
    if (std::filesystem::is_regular_file(shop.PathOf(name))) files[name] = shop.Read(name);
  }
  return files;
}

std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::string names;
  auto add = [&names](const std::string& name) { names += (names.empty() ? "" : " ") + name; };
  // This loop finds removed and changed files, the next one added files: before {a:1, b:2} and
  // after {a:1, b:3, c:4} give "b c".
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
