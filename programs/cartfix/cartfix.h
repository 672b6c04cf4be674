// The cartfix page with its frame settings: the CGI program cartfix and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_CARTFIX_CARTFIX_H_
#define BAZARO_PROGRAMS_CARTFIX_CARTFIX_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kCartfixProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_CARTFIX_CARTFIX_H_
