// Page-test helpers for the two search programs: a generated catalog and the
// lines their pages are made of, written out as the pages must show them.
#ifndef BAZARO_TESTING_SEARCH_PAGE_EXPECT_H_
#define BAZARO_TESTING_SEARCH_PAGE_EXPECT_H_

#include <set>
#include <string>
#include <vector>

#include "testing/cgi_run.h"
#include "testing/test_shop.h"

namespace bazaro::testing {

struct SearchProgram {
  std::string name;
  std::string title;
  std::string heading;
};

inline const SearchProgram kBazaro{"bazaro", "BAZARO", "<center><h3>BAZARO SEARCH</h3></center>"};
inline const SearchProgram kDbscan{"dbscan", "DBSCAN", "<center><h3>DATABASE SEARCH</h3></center>"};

inline const char kHomePage[] = "http://shop.example/bazaro.htm";
inline const char kAdmin[] = "admin@shop.example";

// The search programs' shop: every text of bazaro.ini quoted, a catalog of
// three fields, "catalog.txt", and one card type unless left out.
inline TestShop SearchShop(bool with_card_types = true) {
  TestShop shop = TestShop()
                      .Home(std::string("\"") + kHomePage + "\"")
                      .Admin(std::string("\"") + kAdmin + "\"")
                      .Fax("\"0-000-000-0000\"")
                      .CatalogName("\"catalog.txt\"")
                      .Columns({"\"STOCK#\"", "\"DESCRIPTION\"", "\"PRICE\""})
                      .CardTypes({"\"VISA\""});
  if (!with_card_types) shop.WithoutCardTypes();
  return shop;
}

// Its bazaro.ini.
inline std::string SearchConfig(bool with_card_types = true) { return SearchShop(with_card_types).Ini(); }

// A catalog of `lines` records. The records on the `matching` lines hold
// "BLUE WIDGET & <CO>" in their description, the others "GREY GASKET".
struct SearchCatalog {
  std::vector<std::vector<std::string>> records;

  SearchCatalog(int lines, const std::set<int>& matching) {
    for (int line = 1; line <= lines; ++line) {
      std::string number = std::to_string(line);
      std::string what = matching.count(line) ? "BLUE WIDGET & <CO> NO " : "GREY GASKET NO ";
      records.push_back({"S-" + number, what + number, "1.25"});
    }
  }
  std::string Bytes() const {
    std::string bytes;
    for (const auto& r : records) bytes += "\"" + r[0] + "\",\"" + r[1] + "\"," + r[2] + "\r\n";
    return bytes;
  }
};

inline std::string PageStart(const SearchProgram& program) {
  return Header(program.title) + Lines({program.heading});
}

inline std::string TableHead() {
  return Lines({
      "<table border=5 width=100% bgcolor=\"C0FFFF\">",
      "<tr>",
      "<td><font size=\"-1\" color=\"red\"><center><b>Item#</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>STOCK#</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>DESCRIPTION</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>PRICE</b></center></font></td>",
      "</tr>",
  });
}

inline std::string Row(const std::string& item, const std::vector<std::string>& fields) {
  std::string row = Lines({"<tr width=100%>",
                           "<td><font size=\"-1\" color=\"red\"><center><b>" + item + "</b></center></font></td>"});
  for (const auto& field : fields) row += Lines({"<td><font size=\"-1\"><center><b>" + field + "</b></center></font></td>"});
  return row + Lines({"</tr>"});
}

inline std::string CartForm() {
  return Lines({
      "<form action=\"cartplus.exe\" method=\"post\">",
      "<b><font color=\"red\">Item# </font><font size=\"-1\">(not Stock#) </font></b><input type=\"text\" "
      "name=\"field1\" value=\"\" size=16><b> Qty: </b><input type=\"text\" name=\"field2\" value=\"\" size=4>",
      "<input type=\"submit\" value=\"Click to Add\">",
      "</form>",
  });
}

// The end of a table that reached the end of the catalog with rows shown.
inline std::string Found(const SearchProgram& program, long found) {
  std::string end = Lines({"</table>", "<br>", "<center><b>Found " + std::to_string(found) +
                                                   " possible matches</b></center>"});
  if (program.name == "bazaro") end += CartForm();
  return end;
}

// The end of a table that showed no row; `text` as the page writes it.
inline std::string NoMatch(const SearchProgram& program, const std::string& text) {
  std::string shown = program.name == "bazaro" ? text : "<font color=\"red\">" + text + "</font>";
  return Lines({"</table>", "<br>", "<center><b>No match for " + shown + " was found ...</b></center>"});
}

// The end of a full page; `text` as the page writes it.
inline std::string NextPage(const SearchProgram& program, const std::string& text, const std::string& field2,
                            const std::string& field3) {
  std::string end = Lines({"</table>", "<br>", "<table width=100%>", "<tr>"});
  if (program.name == "bazaro") {
    end += Lines({"<td><center>"}) + CartForm() + Lines({"</center></td>", "</tr>", "<tr>", "<td><center>"});
  } else {
    end += Lines({"<td><center><b>"});
  }
  end += Lines({
      "<form action=\"" + program.name + ".exe\" method=\"post\">",
      "<input type=\"hidden\" value=\"" + text + "\" name=\"field1\">",
      "<input type=\"hidden\" value=" + field2 + " name=\"field2\">",
      "<input type=\"hidden\" value=" + field3 + " name=\"field3\">",
      program.name == "bazaro" ? "<input type=\"submit\" value=\"Display next 100\">"
                               : "<input type=\"submit\" value=\"Display Next 100\">",
      "</form>",
      program.name == "bazaro" ? "</center></td>" : "</b></center></td>",
      "</tr>",
      "</table>",
  });
  return end;
}

inline std::string PageEnd() {
  return Lines({std::string("<center><b>Click here for <a href=\"") + kHomePage + "\">Home Page</a></b></center>"}) +
         Footer();
}

// The rows of matches `first` to `last` (counted from 1) of the matching
// `lines` of `catalog`.
inline std::string Rows(const SearchCatalog& catalog, const std::vector<int>& lines, size_t first, size_t last) {
  std::string rows;
  for (size_t k = first; k <= last; ++k) {
    int line = lines[k - 1];
    rows += Row(std::to_string(line), catalog.records[static_cast<size_t>(line - 1)]);
  }
  return rows;
}

// The matching lines of the paging catalogs: 99 on every fourth line, the
// 100th on line 480, then every third line up to the 250th on line 930.
inline std::vector<int> PagingMatches(int count) {
  std::vector<int> lines;
  for (int j = 1; j <= count; ++j) lines.push_back(j <= 99 ? 4 * j : 480 + 3 * (j - 100));
  return lines;
}

}  // namespace bazaro::testing

#endif  // BAZARO_TESTING_SEARCH_PAGE_EXPECT_H_
