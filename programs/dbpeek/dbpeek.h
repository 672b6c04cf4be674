// The dbpeek page with its frame settings: the CGI program dbpeek and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_DBPEEK_DBPEEK_H_
#define BAZARO_PROGRAMS_DBPEEK_DBPEEK_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kDbpeekProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_DBPEEK_DBPEEK_H_
