// cartshow as a CGI program: one request per process.
#include "programs/cartshow/cartshow.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kCartshowProgram); }
