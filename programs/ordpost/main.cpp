// ordpost as a CGI program: one request per process.
#include "programs/ordpost/ordpost.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kOrdpostProgram); }
