// cartfix as a CGI program: one request per process.
#include "programs/cartfix/cartfix.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kCartfixProgram); }
