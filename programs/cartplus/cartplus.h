// The cartplus page with its frame settings: the CGI program cartplus and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_CARTPLUS_CARTPLUS_H_
#define BAZARO_PROGRAMS_CARTPLUS_CARTPLUS_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kCartplusProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_CARTPLUS_CARTPLUS_H_
