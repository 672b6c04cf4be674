/*
 * Builds ShopError values. Raise pairs a number with its standard description, and RaiseFileError
 * turns a saved errno into one of the file error numbers and names the path in the description.
 */
#include "text/shop_error.h"

#include <cerrno>
#include <utility>

namespace bazaro {

ShopError::ShopError(int number, std::string description)
    : number_(number), description_(std::move(description)) {}

namespace {

const char* StandardDescription(ErrorNumber number) {
  switch (number) {
    case kInvalidArgument: return "Invalid argument.";
    case kOverflow: return "Number too large for its type.";
    case kOutOfMemory: return "Out of memory.";
    case kIndexError: return "Index outside its table.";
    case kTypeMismatch: return "Text cannot be read as a number.";
    case kBadFileNumber: return "File is not open.";
    case kFileNotFound: return "File not found.";
    case kFileAlreadyOpen: return "File already open.";
    case kDiskFull: return "No room left on the disk.";
    case kInputPastEnd: return "Read past the end of the file.";
    case kPermissionDenied: return "Permission denied.";
    case kPathFileAccess: return "File cannot be opened.";
    case kPathNotFound: return "Directory not found.";
    case kRequestTooLarge: return "Request body too large.";
    case kUrlDecodeError: return "Invalid data passed to UrlDecode() function.";
  }
  // Reached only for a value outside the listed enumerators, since each listed one returns above.
  return "Run-time error.";
}

}  // namespace

void Raise(ErrorNumber number) { throw ShopError(number, StandardDescription(number)); }

void RaiseFileError(int saved_errno, const std::string& path) {
  ErrorNumber number;
  // errno values not listed fall to the general file-access error 75.
  switch (saved_errno) {
    case ENOENT: number = kFileNotFound; break;
    case ENOTDIR: number = kPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: number = kPermissionDenied; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: number = kDiskFull; break;
    case ENOMEM: number = kOutOfMemory; break;
    case EBADF: number = kBadFileNumber; break;
    default: number = kPathFileAccess; break;
  }
  // The file's name helps the administrator; the error page writes it escaped.
  std::string description = StandardDescription(number);
  // An empty path leaves the standard description whole.
  if (!path.empty()) {
    // Every standard description ends in a full stop. For example, ENOENT on catalog.txt gives
    // number 53 with "File not found (catalog.txt).".
    description.pop_back();  // the full stop goes behind the name
    description.append(" (").append(path).append(").");
  }
  throw ShopError(number, std::move(description));
}

}  // namespace bazaro
