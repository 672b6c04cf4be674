// The ordsheet page with its frame settings: the CGI program ordsheet and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_ORDSHEET_ORDSHEET_H_
#define BAZARO_PROGRAMS_ORDSHEET_ORDSHEET_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kOrdsheetProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_ORDSHEET_ORDSHEET_H_
