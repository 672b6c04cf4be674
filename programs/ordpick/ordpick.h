// The ordpick page with its frame settings: the CGI program ordpick and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_ORDPICK_ORDPICK_H_
#define BAZARO_PROGRAMS_ORDPICK_ORDPICK_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kOrdpickProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_ORDPICK_ORDPICK_H_
