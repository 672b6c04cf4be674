// A small working shop for the hardening tests: configuration, catalog and
// the files of two callers, plus a snapshot of every file for comparing a
// shop directory before and after a request.
#ifndef BAZARO_HARDENING_SHOP_FIXTURE_H_
#define BAZARO_HARDENING_SHOP_FIXTURE_H_

#include <map>
#include <string>

#include "testing/cgi_run.h"

namespace bazaro::testing {

// The caller all requests come from, and its stem.
inline constexpr const char* kCallerAddr = "192.168.10.20";
inline constexpr const char* kCallerStem = "681020";

// bazaro.ini with two card types, a catalog of `records` lines.
void WriteShop(const ShopDir& shop, int records = 12);

// Every file of the directory (not its subfolders) by name, with its bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const ShopDir& shop);

// Names of the files that differ between two snapshots (added, removed or
// changed), joined by blanks; empty when they are alike.
std::string Differences(const Snapshot& before, const Snapshot& after);

}  // namespace bazaro::testing

#endif  // BAZARO_HARDENING_SHOP_FIXTURE_H_
