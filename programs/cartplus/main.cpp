// cartplus as a CGI program: one request per process.
#include "programs/cartplus/cartplus.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kCartplusProgram); }
