// cartform as a CGI program: one request per process.
#include "programs/cartform/cartform.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kCartformProgram); }
