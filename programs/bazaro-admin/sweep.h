// The operator's sweep of a shop folder: what abandoned callers leave
// behind (carts, card-attempt files, lock files) and what a crash leaves
// (temporary files). Orders, the card key, bazaro.ini, the catalog and the
// not-found log are never touched.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_SWEEP_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_SWEEP_H_

#include <functional>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace bazaro::admin {

struct SweepReport {
  std::vector<std::string> failures;  // one line each: the file and what went wrong
};

// Removes, for every caller whose cart and card-attempt file were all last
// changed more than `days` days ago (a caller with neither counts too), the
// cart, the card-attempt file and then the lock file, all while holding
// that caller's lock, so no request of the caller is cut in two. Removes
// the shop's temporary files older than an hour. Hands each name removed
// to `removed`; with `dry_run` removes nothing, takes no lock and hands on
// each name it would remove. Needs bazaro.ini (to know the catalog);
// a file that cannot be removed is a failure of its own and the sweep goes
// on.
SweepReport SweepShop(FileSystem& files, int days, bool dry_run,
                      const std::function<void(const std::string&)>& removed);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_SWEEP_H_
