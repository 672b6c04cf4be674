// dbpeek as a CGI program: one request per process.
#include "programs/dbpeek/dbpeek.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kDbpeekProgram); }
