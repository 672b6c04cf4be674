// The dbscan page with its frame settings: the CGI program dbscan and the
// FastCGI responder run it alike.
#ifndef BAZARO_PROGRAMS_DBSCAN_DBSCAN_H_
#define BAZARO_PROGRAMS_DBSCAN_DBSCAN_H_

#include "runtime/frame.h"

namespace bazaro {

extern const ProgramInfo kDbscanProgram;

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_DBSCAN_DBSCAN_H_
