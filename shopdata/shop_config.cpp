/*
 * Reads the shop's settings file item by item in a fixed order: four strings, then a counted list
 * of field names and, in the full scope only, a counted list of card types. The reader is closed
 * before the config is returned.
 */
#include "shopdata/shop_config.h"

#include "shopdata/item_reader.h"
#include "shopdata/shop_files.h"
#include "text/shop_error.h"

namespace bazaro {

ShopConfig ReadShopConfig(FileSystem& files, ConfigScope scope, std::string* admin_address) {
  ShopConfig config;
  ItemReader reader(files, kShopConfigFile, FileTrust::kStaffFile);
  config.HomePageUrl = reader.ReadItem();
  config.AdminEmail = reader.ReadItem();
  if (admin_address != nullptr) *admin_address = config.AdminEmail;
  config.FaxNumber = reader.ReadItem();
  config.CatalogPath = reader.ReadItem();
  config.FieldCount = reader.ReadNumber();
  for (int i = 1; i <= config.FieldCount; ++i) {
    // A count of 12 reads ten names, then raises kIndexError at i = 11. A count of zero or below
    // reads none.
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
