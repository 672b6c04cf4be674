// ordpick as a CGI program: one request per process.
#include "programs/ordpick/ordpick.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kOrdpickProgram); }
