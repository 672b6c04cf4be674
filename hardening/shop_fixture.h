// A small working shop for the hardening tests: configuration, catalog and
// the files of two callers, plus a snapshot of every file for comparing a
// shop directory before and after a request.
#ifndef BAZARO_HARDENING_SHOP_FIXTURE_H_
#define BAZARO_HARDENING_SHOP_FIXTURE_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/cgi_run.h"
#include "testing/test_shop.h"

namespace bazaro::testing {

// The caller all requests come from, and its stem.
inline constexpr const char* kCallerAddr = "192.168.10.20";
inline constexpr const char* kCallerStem = "681020";

// The hardening tests' shop: bazaro.ini with two card types, every text
// item quoted, and a catalog ("catalog.dat") of `records` lines.
TestShop HardeningShop(int records = 12);

// The bytes of a complete order file of one item block, as ordpost stores
// one (the card number left empty).
std::string SampleOrder(const std::string& name = "Jane Roe");

// The values of a valid order form: field1 to field16.
std::vector<std::pair<std::string, std::string>> OrderForm();

// Name=value pairs url-encoded and joined by "&".
std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& pairs);

// Whether the program has been built (bin/NAME exists).
bool Built(const std::string& program);

// Every file of the directory (not its subfolders) by name, with its bytes.
// Lock files ("*.lck") hold no data and are left out.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const ShopDir& shop);

// Names of the files that differ between two snapshots (added, removed or
// changed), joined by blanks; empty when they are alike.
std::string Differences(const Snapshot& before, const Snapshot& after);

}  // namespace bazaro::testing

#endif  // BAZARO_HARDENING_SHOP_FIXTURE_H_
