// The start of every shop program: the frame (CgiMain) with the owner's page
// settings, bazaro.conf and page-head.htm, read at the start of each request.
#ifndef BAZARO_PROGRAMS_SHARED_SHOP_MAIN_H_
#define BAZARO_PROGRAMS_SHARED_SHOP_MAIN_H_

#include "runtime/frame.h"

namespace bazaro {

// Runs one request and returns the process's exit status, as CgiMain.
int ShopMain(ProgramInfo program);

}  // namespace bazaro

#endif  // BAZARO_PROGRAMS_SHARED_SHOP_MAIN_H_
