// The bazaro page with its frame settings: the CGI program bazaro and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_BAZARO_BAZARO_H_
#define BAZARO_PROGRAMS_BAZARO_BAZARO_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kBazaroProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_BAZARO_BAZARO_H_
