// ordsheet as a CGI program: one request per process.
#include "programs/ordsheet/ordsheet.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kOrdsheetProgram); }
