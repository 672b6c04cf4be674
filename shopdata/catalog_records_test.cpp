#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/catalog_records.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

class CatalogFile {
 public:
  explicit CatalogFile(const std::string& bytes) {
    char name[] = "/tmp/catalogXXXXXX";
    close(mkstemp(name));
    path_ = name;
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~CatalogFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What a fetch gives: the fields it filled, or the error it raised.
std::string Outcome(const std::function<void(CatalogRecord&)>& fetch) {
  CatalogRecord record;
  record.field.fill(std::string(1, '?'));
  try {
    fetch(record);
  } catch (const ShopError& error) {
    return "error " + std::to_string(error.number());
  }
  std::string out;
  for (const auto& field : record.field) out += "[" + field + "]";
  return out;
}

// Every record the one pass hands out is the one a fetch from the start of
// the catalog gives, whatever shape the lines have.
TEST(CatalogRecords, GiveWhatSingleFetchesGive) {
  const std::string shapes[] = {
      // well formed, CR LF and bare LF line ends
      "A1,ONE,1.00\r\nA2,TWO,2.00\nA3,\"THREE, 3\",3.00\r\nA4,FOUR,4.00\r\n",
      // too few items on a line, too many on another, a quote over two lines
      "A1,ONE,1.00\r\nA2,TWO\r\nA3,THREE,3.00,EXTRA,MORE\r\nA4,\"FO\r\nUR\",4.00\r\nA5,FIVE,5.00\r\n",
      // a quote left open, blanks, empty items, no line end at the end
      "  A1 ,  ONE  ,1.00\r\n,,\r\n\r\nA4,\"OPEN,4.00\r\nA5,FIVE,5.00",
      // stray carriage returns
      "A1,ONE,1.00\r\r\nA2,TWO,2.00\r\n",
      "",
  };
  const double numbers[] = {0, -5, 1, 1.9, 2, 3.7, 3, 4, 5, 6, 7, 9, 1e9};
  for (int field_count : {3, 2, 1, 0}) {
    for (const std::string& shape : shapes) {
      CatalogFile file(shape);
      ShopConfig config;
      config.CatalogPath = file.path();
      config.FieldCount = static_cast<int16_t>(field_count);
      std::vector<double> wanted(std::begin(numbers), std::end(numbers));
      CatalogRecords records(files, config, wanted);
      for (double n : numbers) {
        EXPECT_EQ(Outcome([&](CatalogRecord& r) { records.Fetch(n, r); }),
                  Outcome([&](CatalogRecord& r) { ReadCatalogRecordAtLine(files, config, n, r); }))
            << "item " << n << ", " << field_count << " fields, catalog " << shape;
      }
    }
  }
}

TEST(CatalogRecords, AMissingCatalogFailsAtTheFirstFetch) {
  ShopConfig config;
  config.CatalogPath = "/nonexistent/catalog.txt";
  config.FieldCount = 3;
  CatalogRecords records(files, config, {1, 2});
  EXPECT_EQ(Outcome([&](CatalogRecord& r) { records.Fetch(1, r); }), "error 53");
}

}  // namespace
}  // namespace bazaro
