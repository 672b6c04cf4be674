// The caller's files. A customer is known only by the network address the
// web server passes in REMOTE_ADDR; the cart, the card-attempt count and the
// orders are files named from the tail of that address, the caller's stem.
#ifndef BAZARO_SHOPDATA_CALLER_H_
#define BAZARO_SHOPDATA_CALLER_H_

#include <string>
#include <string_view>

namespace bazaro {

// The address without its dots, from its middle (half its length, rounded
// half to even, 1-based) to its end: 192.168.10.20 gives 681020. Callers
// whose addresses end alike share a stem. An address too short for a stem
// raises the invalid-argument error, and so does one whose stem could name
// a path ("/" or NUL in it).
std::string CallerStem(std::string_view remote_addr);
// The stem of the request's REMOTE_ADDR.
std::string CallerStem();
// The cart file: the stem followed by ".txt".
std::string CartFileName();

// Serializes everything that changes one caller's cart: an exclusive POSIX
// record lock on "<stem>.lck" (also over NFS). The lock held is always on
// the file standing at that name: only the operator's sweep removes a lock
// file, and only while holding it. Released when the object goes away or
// the process ends.
class CartLock {
 public:
  explicit CartLock(const std::string& stem);
  ~CartLock();
  CartLock(const CartLock&) = delete;
  CartLock& operator=(const CartLock&) = delete;

 private:
  int fd_ = -1;
};

bool FileExists(const std::string& name);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CALLER_H_
