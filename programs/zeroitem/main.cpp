// zeroitem as a CGI program: one request per process.
#include "programs/zeroitem/zeroitem.h"
#include "programs/shared/shop_main.h"

int main() { return bazaro::ShopMain(bazaro::kZeroitemProgram); }
