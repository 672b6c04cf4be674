// The cartdrop page with its frame settings: the CGI program cartdrop and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_CARTDROP_CARTDROP_H_
#define BAZARO_PROGRAMS_CARTDROP_CARTDROP_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kCartdropProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_CARTDROP_CARTDROP_H_
