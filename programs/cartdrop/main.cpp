// cartdrop as a CGI program: one request per process.
#include "programs/cartdrop/cartdrop.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kCartdropProgram); }
