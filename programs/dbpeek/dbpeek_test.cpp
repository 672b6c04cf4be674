// dbpeek run as the web server runs it: the frame every program shares (the
// header, the internal-error page both ways, request decoding), then the
// lookup's own cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/cgi_run.h"

namespace bazaro::testing {
namespace {

const char kConfig[] =
    "\"http://shop.example/bazaro.htm\"\r\n\"admin@shop.example\"\r\n\"0-000-000-0000\"\r\n"
    "\"catalog.txt\"\r\n3\r\n\"STOCK#\"\r\n\"DESCRIPTION\"\r\n\"PRICE\"\r\n2\r\n\"VISA\"\r\n\"AMEX\"\r\n";

const std::vector<std::vector<std::string>> kRecords = {
    {"A-100", "BRASS HINGE", "2.50"},
    {"A-200", "STEEL HINGE, LARGE", "3.75"},
    {"A-300", "NYLON GASKET", "0.40"},
    {"A-400", "COPPER PIPE", "12.00"},
};

std::string Catalog() {
  std::string bytes;
  for (const auto& record : kRecords) {
    bytes += "\"" + record[0] + "\",\"" + record[1] + "\"," + record[2] + "\r\n";
  }
  return bytes;
}

class DbpeekTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.Write("bazaro.ini", kConfig);
    shop.Write("catalog.txt", Catalog());
  }
  ShopDir shop;
};

std::string Heading() {
  return Header("DBPEEK") + Lines({"<center><h3>Database Lookup</h3></center>"});
}

std::string TableHead() {
  return Lines({
      "<table border=5 width=100% bgcolor=\"C0FFFF\">",
      "<tr>",
      "<td><center><b><font size=\"-1\" color=\"red\">Item#</font></b></center></td>",
      "<td><font size=\"-1\"><center><b>STOCK#</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>DESCRIPTION</b></center></font></td>",
      "<td><font size=\"-1\"><center><b>PRICE</b></center></font></td>",
      "</tr>",
  });
}

std::string PressBack() { return Lines({"<center><b>Press BACK key of Browser to exit.</b></center>"}) + Footer(); }

// The page showing catalog line `line` with `shown` in its Item# cell.
std::string RecordPage(const std::string& shown, int line) {
  const auto& record = kRecords[static_cast<size_t>(line - 1)];
  std::string page = Heading() + TableHead();
  page += Lines({"<tr width=100%>",
                 "<td><center><b><font size=\"-1\" color=\"red\">" + shown + "</font></b></center></td>"});
  for (const auto& field : record) {
    page += Lines({"<td><font size=\"-1\"><center><b>" + field + "</b></center></font></td>"});
  }
  page += Lines({"</tr>", "</table>"});
  return page + PressBack();
}

std::string Error(const std::string& message, const std::string& admin = "admin@shop.example",
                  const std::string& script = "/dbpeek.exe") {
  return ErrorPage(script, message, admin);
}

TEST_F(DbpeekTest, ShowsTheRecordOfTheItemNumber) {
  struct Case {
    std::string field1;
    std::string page;
  };
  const Case cases[] = {
      {"", RecordPage("0", 1)},
      {"0", RecordPage("0", 1)},
      {"-7", RecordPage("-7", 1)},
      {"1", RecordPage("1", 1)},
      {"2abc", RecordPage("2", 2)},
      {"4", RecordPage("4", 4)},
      // Two lines skipped, the third shown; the cell rounds half to even.
      {"3.5", RecordPage("4", 3)},
      {"2.5", RecordPage("2", 2)},
      // Two or more past the end: the end test stops the page, no </table>.
      {"6", Heading() + TableHead() + PressBack()},
      {"900", Heading() + TableHead() + PressBack()},
      // One past the end: the skip succeeds, the first item is past the end.
      {"5", Error("Read past the end of the file. Error Number =  62")},
      // Beyond 16 bits: the overflow error before the catalog is opened.
      {"40000", Error("Number too large for its type. Error Number =  6")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("field1=" + c.field1);
    CgiResult result = Get(shop, "dbpeek", "field1=" + c.field1);
    EXPECT_EQ(result.out, c.page);
  }
}

TEST_F(DbpeekTest, PageStartsWithTheFiveHeaderLines) {
  const std::string header =
      "Status: 200 OK\r\nContent-type: text/html\r\n\r\n"
      "<HTML><HEAD><TITLE>DBPEEK</TITLE></HEAD>\r\n<BODY bgcolor=\"#FFFFFF\">\r\n";
  std::string out = Get(shop, "dbpeek", "field1=1").out;
  EXPECT_EQ(out.substr(0, header.size()), header);
}

// An error after part of the page was made: the error page replaces it, on
// a file as on a pipe, and one line naming the program and the error goes
// to the server's error log.
TEST_F(DbpeekTest, ErrorPageReplacesThePageOnAFileAndOnAPipe) {
  // A long column heading makes the lost output longer than the error page.
  std::string config = kConfig;
  config.replace(config.find("\"STOCK#\""), 8, "\"" + std::string(1000, 'N') + "\"");
  shop.Write("bazaro.ini", config);
  std::string error = Error("Read past the end of the file. Error Number =  62");

  CgiResult to_file = Get(shop, "dbpeek", "field1=5");
  EXPECT_EQ(to_file.out, error);
  EXPECT_EQ(to_file.err, "dbpeek.exe: Read past the end of the file. Error Number = 62\n");
  EXPECT_EQ(to_file.exit_code, 1);

  CgiRequest request{"dbpeek", {{"QUERY_STRING", "field1=5"}}, "", {}, true};
  CgiResult to_pipe = RunCgi(shop, request);
  EXPECT_EQ(to_pipe.out, error);
  EXPECT_EQ(to_pipe.err, to_file.err);
}

// The error page tells the web server what went wrong: the caller's fault
// (a bad escape, a body over the limit) or the shop's.
TEST_F(DbpeekTest, ErrorPagesCarryTheirHttpStatus) {
  struct Case {
    std::string what;
    CgiResult result;
    std::string status_line;
    std::string log_line;
  };
  shop.Write("catalog.txt", "");
  const Case cases[] = {
      {"bad escape", Get(shop, "dbpeek", "field1=%zz"), "Status: 400 Bad Request\r\n",
       "dbpeek.exe: Invalid data passed to UrlDecode() function. Error Number = 65001\n"},
      {"body too large", Post(shop, "dbpeek", "field1=1", {{"CONTENT_LENGTH", "1048577"}}),
       "Status: 413 Content Too Large\r\n", "dbpeek.exe: Request body too large. Error Number = 413\n"},
      {"shop's own failure", Get(shop, "dbpeek", "field1=1"), "Status: 500 Internal Server Error\r\n",
       "dbpeek.exe: Read past the end of the file. Error Number = 62\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.result.out.starts_with(c.status_line + "Content-type: text/html\r\n\r\n")) << c.result.out;
    EXPECT_EQ(c.result.err, c.log_line);
    EXPECT_EQ(c.result.exit_code, 1);
  }
  // A normal page logs nothing.
  shop.Write("catalog.txt", Catalog());
  EXPECT_EQ(Get(shop, "dbpeek", "field1=1").err, "");

  // Line breaks and control bytes in a description (a file name) never
  // start a line of their own in the log.
  std::string config = kConfig;
  config.replace(config.find("catalog.txt"), 11, "cata\r\nlog\x1b[1m.txt");
  shop.Write("bazaro.ini", config);
  CgiResult broken = Get(shop, "dbpeek", "field1=1");
  EXPECT_EQ(broken.err, "dbpeek.exe: File not found (catalog[1m.txt). Error Number = 53\n");
}

TEST_F(DbpeekTest, ErrorPageAddressesAndScriptName) {
  // A bad escape fails before any output and before bazaro.ini is read.
  EXPECT_EQ(Get(shop, "dbpeek", "field1=%zz").out,
            Error("Invalid data passed to UrlDecode() function. Error Number =  65001", ""));
  CgiRequest piped{"dbpeek", {{"QUERY_STRING", "field1=%G1"}}, "", {}, true};
  EXPECT_EQ(RunCgi(shop, piped).out, Error("Invalid data passed to UrlDecode() function. Error Number =  65001", ""));

  // A failure after bazaro.ini was read names its address.
  shop.Remove("catalog.txt");
  EXPECT_EQ(Get(shop, "dbpeek", "field1=1").out, Error("File not found (catalog.txt). Error Number =  53"));

  // Without bazaro.ini dbpeek has no address to offer.
  shop.Remove("bazaro.ini");
  EXPECT_EQ(Get(shop, "dbpeek", "field1=1").out, Error("File not found (bazaro.ini). Error Number =  53", ""));

  // The script name comes from the request: escaped. (The markup stands in
  // a folder: the FastCGI responder chooses the program by the last segment.)
  EXPECT_EQ(Get(shop, "dbpeek", "field1=1", {{"SCRIPT_NAME", "/cgi/<b>\"peek\"&/dbpeek.exe"}}).out,
            Error("File not found (bazaro.ini). Error Number =  53", "",
                  "/cgi/&lt;b&gt;&quot;peek&quot;&amp;/dbpeek.exe"));
}

TEST_F(DbpeekTest, PostBodies) {
  // A body that arrives in several pieces is read whole.
  CgiRequest pieces{"dbpeek", {{"REQUEST_METHOD", "POST"}}, "", {"fie", "ld1", "=", "4"}, false};
  EXPECT_EQ(RunCgi(shop, pieces).out, RecordPage("4", 4));

  // A body shorter than CONTENT_LENGTH: what arrived is the body.
  EXPECT_EQ(Post(shop, "dbpeek", "field1=2", {{"CONTENT_LENGTH", "1048576"}}).out, RecordPage("2", 2));

  // Body and query string both count, the body's pairs first.
  EXPECT_EQ(Post(shop, "dbpeek", "field1=3", {{"QUERY_STRING", "field1=2"}}).out, RecordPage("3", 3));

  // Refused before anything is read.
  EXPECT_EQ(Post(shop, "dbpeek", "field1=2", {{"CONTENT_LENGTH", "1048577"}}).out,
            Error("Request body too large. Error Number =  413", ""));
  EXPECT_EQ(Post(shop, "dbpeek", "field1=2", {{"CONTENT_LENGTH", "-1"}}).out,
            Error("Invalid argument. Error Number =  5", ""));
  // Beyond 32 bits, on any method.
  EXPECT_EQ(Get(shop, "dbpeek", "field1=2", {{"CONTENT_LENGTH", "99999999999"}}).out,
            Error("Number too large for its type. Error Number =  6", ""));

  // "post" in lower case is not a POST: the body stays unread.
  CgiRequest lower{"dbpeek", {{"REQUEST_METHOD", "post"}, {"CONTENT_LENGTH", "8"}}, "field1=2", {}, false};
  EXPECT_EQ(RunCgi(shop, lower).out, RecordPage("0", 1));
  // Only url-encoded bodies are decoded.
  EXPECT_EQ(Post(shop, "dbpeek", "field1=2",
                 {{"CONTENT_TYPE", "multipart/form-data; boundary=x"}, {"QUERY_STRING", "field1=3"}})
                .out,
            RecordPage("3", 3));
}

}  // namespace
}  // namespace bazaro::testing
