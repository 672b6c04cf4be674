// The shop's settings: "bazaro.ini" in the working directory, read on every
// request, never written by the programs.
#ifndef BAZARO_SHOPDATA_SHOP_CONFIG_H_
#define BAZARO_SHOPDATA_SHOP_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>

#include "files/file_system.h"

namespace bazaro {

inline constexpr int kMaxFields = 10;
inline constexpr int kMaxCardTypes = 5;

struct ShopConfig {
  std::string HomePageUrl;
  std::string AdminEmail;
  std::string FaxNumber;  // "0-000-000-0000" when the shop has none
  std::string CatalogPath;
  int16_t FieldCount = 0;
  std::array<std::string, kMaxFields + 1> FieldNames;  // 1 to FieldCount
  int16_t CardTypeCount = 0;
  std::array<std::string, kMaxCardTypes + 1> CardTypes;  // 1 to CardTypeCount
};

enum class ConfigScope {
  kAllItems,
  kThroughFieldNames,  // no card types: CardTypeCount stays 0
};

// Reads "bazaro.ini" as far as the scope needs. `admin_address`, when
// given, gets the administrator's address the moment it has been read, so
// that an error later in the file already names it (the error page's
// contact).
ShopConfig ReadShopConfig(FileSystem& files, ConfigScope scope, std::string* admin_address = nullptr);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_SHOP_CONFIG_H_
