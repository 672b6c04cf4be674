// The few file operations of the operator's command that the shop's data
// readers do not already offer, gathered in one place.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_ADMIN_FILES_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_ADMIN_FILES_H_

#include <string>

namespace bazaro::admin {

// The whole content of a file. A missing file raises the file-not-found error.
std::string ReadWholeFile(const std::string& name);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_ADMIN_FILES_H_
