// The cartform page with its frame settings: the CGI program cartform and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_CARTFORM_CARTFORM_H_
#define BAZARO_PROGRAMS_CARTFORM_CARTFORM_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kCartformProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_CARTFORM_CARTFORM_H_
