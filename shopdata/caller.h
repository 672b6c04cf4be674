// The caller's files. A customer is known only by the network address the
// web server passes in REMOTE_ADDR; the cart, the card-attempt count and the
// orders are files named from the tail of that address, the caller's stem.
#ifndef BAZARO_SHOPDATA_CALLER_H_
#define BAZARO_SHOPDATA_CALLER_H_

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "shopdata/shop_files.h"

namespace bazaro {

// The address without its dots, from its middle (half its length, rounded
// half to even, 1-based) to its end: 192.168.10.20 gives 681020. Callers
// whose addresses end alike share a stem. An address too short for a stem
// raises the invalid-argument error, and so does one whose stem could name
// a path ("/" or NUL in it).
std::string CallerStem(std::string_view remote_addr);

// Serializes everything that changes one caller's files: an exclusive POSIX
// record lock on "<stem>.lck" (FileSystem::Lock), a file the programs never
// rename or remove, so every program on every web host locks the same
// object. A wait longer than kLockWaitSeconds raises an error naming the
// lock file. Released when the object goes away or the process ends.
class CartLock {
 public:
  CartLock(FileSystem& files, const std::string& stem);
  CartLock(const CartLock&) = delete;
  CartLock& operator=(const CartLock&) = delete;

 private:
  std::unique_ptr<HeldLock> held_;
};

// Whether any file stands at the name.
bool FileExists(FileSystem& files, const std::string& name);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CALLER_H_
