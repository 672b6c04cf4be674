// The zeroitem page with its frame settings: the CGI program zeroitem and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_ZEROITEM_ZEROITEM_H_
#define BAZARO_PROGRAMS_ZEROITEM_ZEROITEM_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kZeroitemProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_ZEROITEM_ZEROITEM_H_
