// Masking the card numbers of old orders: after the days the shop needs
// them, a sealed number is replaced by its masked form in the order file.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_CARD_PURGE_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_CARD_PURGE_H_

#include <functional>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace bazaro::admin {

struct PurgeReport {
  std::vector<std::string> failures;  // one line each: the order and what went wrong
  bool rotated = false;               // the key was rotated after masking
};

// In every order whose POSTED date lies more than `days` days before today
// (local time), replaces a sealed card number by the masked number (all but
// its last four characters as "*"), rewriting the order file atomically and
// durably; every other byte of the file stays. Numbers not sealed (masked
// already, or none) are left alone, so a second run changes nothing. Hands
// each order file changed to `masked`. An order whose date cannot be read,
// or whose number does not open with the shop's keys, is left as it is and
// reported. After masking any number, the key is rotated (RotateCardKey;
// each order sealed anew handed to `resealed`), so the key that sealed the
// masked numbers is gone and older backups of the orders cannot be opened
// once the key's backups have expired. Holds LockCardKeyRotation throughout.
PurgeReport PurgeCardNumbers(FileSystem& files, int days, const std::function<void(const std::string&)>& masked,
                             const std::function<void(const std::string&)>& resealed);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_CARD_PURGE_H_
