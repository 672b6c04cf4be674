// The cartshow page with its frame settings: the CGI program cartshow and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_CARTSHOW_CARTSHOW_H_
#define BAZARO_PROGRAMS_CARTSHOW_CARTSHOW_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kCartshowProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_CARTSHOW_CARTSHOW_H_
