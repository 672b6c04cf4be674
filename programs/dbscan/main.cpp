// dbscan as a CGI program: one request per process.
#include "programs/dbscan/dbscan.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kDbscanProgram); }
