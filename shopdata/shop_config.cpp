#include "shopdata/shop_config.h"

#include "runtime/frame.h"
#include "runtime/shop_error.h"
#include "shopdata/item_reader.h"

namespace bazaro {

ShopConfig ReadShopConfig(ConfigScope scope, bool set_error_address) {
  ShopConfig config;
  ItemReader reader("bazaro.ini");
  config.HomePageUrl = reader.ReadItem();
  config.AdminEmail = reader.ReadItem();
  if (set_error_address) SetAdminEmail(config.AdminEmail);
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
