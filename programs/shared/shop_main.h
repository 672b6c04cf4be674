// The start of every shop program: the frame (CgiMain, or the FastCGI
// responder's) with the owner's page settings, bazaro.conf and
// page-head.htm, read at the start of each request.
#ifndef BAZARO_PROGRAMS_SHARED_SHOP_MAIN_H_
#define BAZARO_PROGRAMS_SHARED_SHOP_MAIN_H_

#include "runtime/frame.h"

namespace bazaro {

// The program with the owner's page settings read at the start of each
// request (ProgramInfo::dress_pages).
ProgramInfo ShopProgram(ProgramInfo program);

// Runs the CGI request of this process and returns its exit status, as
// CgiMain, for ShopProgram(program).
int ShopMain(const ProgramInfo& program);

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_SHARED_SHOP_MAIN_H_
