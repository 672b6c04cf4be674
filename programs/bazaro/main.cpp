// bazaro as a CGI program: one request per process.
#include "programs/bazaro/bazaro.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kBazaroProgram); }
