// The ordpost page with its frame settings: the CGI program ordpost and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_ORDPOST_ORDPOST_H_
#define BAZARO_PROGRAMS_ORDPOST_ORDPOST_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kOrdpostProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_ORDPOST_ORDPOST_H_
