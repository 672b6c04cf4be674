// One builder for the small shops the tests run the programs in: the
// configuration (bazaro.ini) and the catalog, each set where a test needs
// it, everything else at a working default.
//
//   TestShop().WriteTo(shop);                                  // the default shop
//   TestShop().Fax("\"1-800-555-0199\"").CardTypes({}).WriteTo(shop);
//
// Every configuration value is given as bazaro.ini holds it (an item that
// holds a comma stands between double quotes), so a test decides the bytes
// of the file it reads. The defaults:
//   "http://shop.example/bazaro.htm"    home page
//   admin@shop.example                  administrator's address
//   0-000-000-0000                      fax number
//   catalog.txt                         catalog, columns Stock#, Description, Price
//   2, VISA, MC                         card types
// and a catalog of three records: AB-100 WIDGET 2.50, CD-200 "GADGET, LARGE"
// 1234.5, EF-300 GIZMO 0.5.
#ifndef BAZARO_TESTING_TEST_SHOP_H_
#define BAZARO_TESTING_TEST_SHOP_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/cgi_run.h"

namespace bazaro::testing {

class TestShop {
 public:
  TestShop& Home(std::string item) { return Set(home_, std::move(item)); }
  TestShop& Admin(std::string item) { return Set(admin_, std::move(item)); }
  TestShop& Fax(std::string item) { return Set(fax_, std::move(item)); }
  // The catalog's name as bazaro.ini holds it; the catalog is written under
  // the name without its quotes.
  TestShop& CatalogName(std::string item) { return Set(catalog_name_, std::move(item)); }
  TestShop& Columns(std::vector<std::string> items) {
    columns_ = std::move(items);
    return *this;
  }
  // The card types, after their count; none ({}) writes the count 0.
  TestShop& CardTypes(std::vector<std::string> items) {
    card_types_ = std::move(items);
    return *this;
  }
  // A configuration that ends after the columns, without the card types
  // (the programs that read no card type accept it).
  TestShop& WithoutCardTypes() {
    card_types_.reset();
    return *this;
  }
  // The catalog file's bytes.
  TestShop& Catalog(std::string bytes) { return Set(catalog_, std::move(bytes)); }

  // The bytes of bazaro.ini.
  std::string Ini() const {
    std::string ini = Lines({home_, admin_, fax_, catalog_name_, std::to_string(columns_.size())});
    for (const std::string& column : columns_) ini += Lines({column});
    if (card_types_) {
      ini += Lines({std::to_string(card_types_->size())});
      for (const std::string& type : *card_types_) ini += Lines({type});
    }
    return ini;
  }

  // Writes bazaro.ini and the catalog into the shop directory.
  void WriteTo(const ShopDir& shop) const {
    shop.Write("bazaro.ini", Ini());
    std::string name = catalog_name_;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    shop.Write(name, catalog_);
  }

 private:
  TestShop& Set(std::string& field, std::string value) {
    field = std::move(value);
    return *this;
  }

  std::string home_ = "\"http://shop.example/bazaro.htm\"";
  std::string admin_ = "admin@shop.example";
  std::string fax_ = "0-000-000-0000";
  std::string catalog_name_ = "catalog.txt";
  std::vector<std::string> columns_ = {"Stock#", "Description", "Price"};
  std::optional<std::vector<std::string>> card_types_ = std::vector<std::string>{"VISA", "MC"};
  std::string catalog_ = Lines({"\"AB-100\",\"WIDGET\",\"2.50\"", "\"CD-200\",\"GADGET, LARGE\",\"1234.5\"",
                                "\"EF-300\",\"GIZMO\",\"0.5\""});
};

}  // namespace bazaro::testing

#endif  // BAZARO_TESTING_TEST_SHOP_H_
