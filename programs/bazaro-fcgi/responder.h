// The FastCGI responder's worker: one process that serves requests of all
// twelve programs one at a time, choosing the program by the last segment
// of SCRIPT_NAME ("cartplus.exe"). Each request gets the frame's own
// Request, Page and Context, made afresh and gone when it ends, so nothing
// of one request (form, page bytes, open files, locks, contact address,
// charset, page head) reaches the next.
#ifndef BAZARO_PROGRAMS_BAZARO_FCGI_RESPONDER_H_
#define BAZARO_PROGRAMS_BAZARO_FCGI_RESPONDER_H_

#include <string_view>

#include "runtime/frame.h"

namespace bazaro {

// The program a script name stands for (its last segment, "/shop/cartplus.exe"
// gives cartplus), with the owner's page settings; nullptr for any other
// name.
const ProgramInfo* ProgramOfScript(std::string_view script_name);

// Serves requests accepted on the FastCGI listen socket `listen_fd` until
// `max_requests` have been served, the socket fails, or a stop was asked
// for (StopWorker). Returns the worker's exit status: 1 when the socket
// failed, else 0.
int RunWorker(int listen_fd, long max_requests);

// Asks the worker to stop: at once when it waits for a request, else once
// the request it serves is answered. Safe in a signal handler.
void StopWorker();

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_BAZARO_FCGI_RESPONDER_H_
