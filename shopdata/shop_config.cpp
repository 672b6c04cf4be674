#include "shopdata/shop_config.h"

#include "text/shop_error.h"
#include "shopdata/item_reader.h"
#include "shopdata/shop_files.h"

namespace bazaro {

ShopConfig ReadShopConfig(ConfigScope scope, void (*on_admin_address)(std::string)) {
  ShopConfig config;
  ItemReader reader(kShopConfigFile, FileTrust::kStaffFile);
  config.HomePageUrl = reader.ReadItem();
  config.AdminEmail = reader.ReadItem();
  if (on_admin_address != nullptr) on_admin_address(config.AdminEmail);
  config.FaxNumber = reader.ReadItem();
  config.CatalogPath = reader.ReadItem();
  config.FieldCount = reader.ReadNumber();
  for (int i = 1; i <= config.FieldCount; ++i) {
    if (i > kMaxFields) Raise(kIndexError);
    config.FieldNames[i] = reader.ReadItem();
  }
  if (scope == ConfigScope::kAllItems) {
    config.CardTypeCount = reader.ReadNumber();
    for (int i = 1; i <= config.CardTypeCount; ++i) {
      if (i > kMaxCardTypes) Raise(kIndexError);
      config.CardTypes[i] = reader.ReadItem();
    }
  }
  reader.Close();
  return config;
}

}  // namespace bazaro
