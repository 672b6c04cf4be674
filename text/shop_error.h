// The one error type of the shop. Every failure of a request is a ShopError
// with a number and a description; only the frame's error trap catches it
// and turns it into the internal-error page.
#ifndef BAZARO_TEXT_SHOP_ERROR_H_
#define BAZARO_TEXT_SHOP_ERROR_H_

#include <exception>
#include <string>

namespace bazaro {

enum ErrorNumber : int {
  kInvalidArgument = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kIndexError = 9,
  kTypeMismatch = 13,  // a text that cannot be read as a number
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kPermissionDenied = 70,
  kPathFileAccess = 75,
  kPathNotFound = 76,
  kRequestTooLarge = 413,
  kUrlDecodeError = 65001,
};

class ShopError : public std::exception {
 public:
  ShopError(int number, std::string description);

  int number() const { return number_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int number_;
  std::string description_;
};

// Raises the error of that number with the shop's standard description.
[[noreturn]] void Raise(ErrorNumber number);

// Raises the file error that fits errno after a failed call on `path`.
[[noreturn]] void RaiseFileError(int saved_errno, const std::string& path);

}  // namespace bazaro

#endif  // BAZARO_TEXT_SHOP_ERROR_H_
