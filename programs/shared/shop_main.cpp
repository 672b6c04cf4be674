#include "programs/shared/shop_main.h"

#include "shopdata/page_settings.h"

namespace bazaro {

namespace {

// The charset first: a page head the programs cannot use is reported on an
// error page that already names it, and without the head that failed.
void DressPages(Context& context) {
  context.SetShopCharset(ReadShopSettings(context.files).charset);
  context.page.SetHead(ReadPageHead(context.files));
}

}  // namespace

ProgramInfo ShopProgram(ProgramInfo program) {
  program.dress_pages = DressPages;
  return program;
}

int ShopMain(const ProgramInfo& program) { return CgiMain(ShopProgram(program)); }

}  // namespace bazaro
