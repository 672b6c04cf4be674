// Hostile requests against every program: markup and quotes in every form
// field, path names and NUL bytes in the fields that name a file or a row,
// absurd CONTENT_LENGTH values, bodies shorter and longer than announced,
// thousands of pairs, 8-bit and invalid bytes. Each request must end in a
// whole page (the program's own or the error page), nothing from the
// request may reach the page as markup, and no file may change unless the
// request is a valid one, and then only the caller's own files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardening/shop_fixture.h"
#include "testing/cgi_run.h"
#include "text/toolkit.h"

namespace bazaro::testing {
namespace {

struct Program {
  std::string name;
  std::string title;
  bool staff_only = false;
  bool green = false;
  // The form fields it reads, with the values of a valid request.
  std::vector<std::pair<std::string, std::string>> fields;
  // Those of the fields that name a file or a row: a hostile value there
  // changes nothing.
  std::set<std::string> names_file;
  // Fields read as numbers (items, quantities, pages), and so also tried
  // with paths, NUL bytes and absurd numbers; the request may be valid.
  std::set<std::string> numbers;
  // A valid request may change the caller's own files ("681020*") and these.
  bool writes_caller_files = false;
  std::set<std::string> may_write = {};
};

const std::vector<Program>& Programs() {
  // Programs that read no form field get one all the same: it must be ignored.
  const std::vector<std::pair<std::string, std::string>> none = {{"field1", "1"}};
  const std::vector<std::pair<std::string, std::string>> search = {
      {"field1", "ARTICLE"}, {"field2", "0"}, {"field3", "0"}};
  static const std::vector<Program> all = {
      {"bazaro", "BAZARO", false, false, search, {}, {"field2", "field3"}},
      {"dbscan", "DBSCAN", false, false, search, {}, {"field2", "field3"}, false, {"notfound.log"}},
      {"dbpeek", "DBPEEK", false, false, {{"field1", "3"}}, {"field1"}, {}},
      {"cartplus", "CARTPLUS", false, false, {{"field1", "3"}, {"field2", "2"}}, {}, {"field1", "field2"}, true},
      {"cartshow", "CARTSHOW", false, false, none, {}, {}, true},
      {"cartfix", "CARTFIX", false, false, none, {}, {}, true},
      {"zeroitem", "ZEROITEM", false, false, {{"field1", "1"}}, {"field1"}, {}, true},
      {"cartdrop", "CARTDROP", false, false, none, {}, {}, true},
      {"cartform", "CARTFORM", false, false, none, {}, {}, true},
      {"ordpost", "ORDPOST", false, false, OrderForm(), {}, {}, true, {"bazaro.key"}},
      {"ordpick", "ORDPICK", true, true, none, {}, {}},
      {"ordsheet", "ORDSHEET", true, true, {{"field1", "000777-1.ord"}}, {"field1"}, {}},
  };
  // Every program that has been built.
  static const std::vector<Program> programs = [] {
    std::vector<Program> built;
    for (const Program& program : all) {
      if (Built(program.name)) built.push_back(program);
    }
    return built;
  }();
  return programs;
}

// Values a hostile caller might post. Each is sent url-encoded, so the
// program receives exactly these bytes.
const std::vector<std::string>& MarkupValues() {
  static const std::vector<std::string> values = {
      "<script>alert(1)</script>",
      "\"><script>alert(1)</script>",
      "3\" zz9=\"1",
      "3<SCRIPT SRC=//x.example/a.js></SCRIPT>",
      "'\"&<>&amp;&#60;",
      std::string("\xC0\xAF\xFF\xFE\x80<script>", 10),
  };
  return values;
}

const std::vector<std::string>& NameValues() {
  static const std::vector<std::string> values = {
      "../../../../etc/passwd",
      "/etc/passwd",
      "../hostile-probe",
      std::string("3\0.txt", 6),
      std::string("\0", 1),
      "681020.txt",
      "681020-1.ord",
      "catalog.dat",
      "bazaro.ini",
      "-1",
      "0",
      "99999999999999999999",
      "1e308",
      "nan",
      "",
  };
  return values;
}

bool HasRawMarkup(const std::string& page) {
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("<script") != std::string::npos || lower.find("\" zz9=\"") != std::string::npos;
}

class HostileRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = std::filesystem::path(shop_.path()).parent_path().string() + "/hostile-probe";
    unlink(probe_.c_str());
  }

  // The same shop before every request: the caller's cart and another
  // caller's files, so that damage shows.
  void ResetShop() {
    for (const auto& name : shop_.List()) shop_.Remove(name);
    WriteFixtureShop(shop_);
    shop_.Write(std::string(kCallerStem) + ".txt", Lines({"\"3\",\"2\"", "\"5\",\"1\"", "\"3\",\"1\""}));
    shop_.Write(std::string(kCallerStem) + ".bad", Lines({"\"1\""}));
    shop_.Write("000777.txt", Lines({"\"1\",\"4\""}));
    shop_.Write("000777-1.ord", SampleOrder());
    shop_.Write("000777.bad", Lines({"\"1\""}));
  }

  std::map<std::string, std::string> Env(const Program& program) const {
    std::map<std::string, std::string> env{{"REMOTE_ADDR", kCallerAddr}};
    if (program.staff_only) env["REMOTE_USER"] = "clerk";
    return env;
  }

  // Runs the request on the shop as it is and checks the page; returns it.
  CgiResult Run(const Program& program, CgiRequest request, const std::string& what) {
    before_ = TakeSnapshot(shop_);
    for (const auto& [key, value] : Env(program)) request.env.emplace(key, value);
    request.program = program.name;
    CgiResult result = RunCgi(shop_, std::move(request));
    CheckPage(program, result, what);
    return result;
  }

  void CheckPage(const Program& program, const CgiResult& result, const std::string& what) {
    SCOPED_TRACE(program.name + ": " + what);
    std::string colour = program.green ? kGreenPageColour : "#FFFFFF";
    bool own_page = result.out.starts_with(Header(program.title, colour));
    bool error_page = false;
    for (const char* status : {"500 Internal Server Error", "400 Bad Request", "413 Content Too Large"}) {
      error_page |= result.out.starts_with(Header("Internal Error", colour, status));
    }
    EXPECT_TRUE(own_page || error_page) << result.out.substr(0, 200);
    EXPECT_TRUE(result.out.ends_with(Footer())) << result.out;
    EXPECT_FALSE(HasRawMarkup(result.out)) << result.out;
    EXPECT_EQ(result.signal, 0);
    struct stat st;
    EXPECT_NE(stat(probe_.c_str(), &st), 0) << "a file was written outside the shop";
  }

  // Files other than those the program may write are unchanged; with
  // `valid` false, no file changed at all.
  void CheckFiles(const Program& program, bool valid, const std::string& what) {
    const Snapshot& before = before_;
    SCOPED_TRACE(program.name + ": " + what);
    Snapshot after = TakeSnapshot(shop_);
    if (!valid) {
      EXPECT_EQ(Differences(before, after), "");
      return;
    }
    auto others = [&program](Snapshot files) {
      std::erase_if(files, [&program](const auto& file) {
        return program.may_write.count(file.first) > 0 ||
               (program.writes_caller_files && file.first.starts_with(kCallerStem));
      });
      return files;
    };
    EXPECT_EQ(Differences(others(before), others(after)), "");
  }

  static constexpr const char* kGreenPageColour = "#C0FFC0";
  ShopDir shop_;
  std::string probe_;
  Snapshot before_;
};

CgiRequest PostRequest(const std::string& body) {
  CgiRequest request;
  request.env["REQUEST_METHOD"] = "POST";
  request.body = body;
  return request;
}

CgiRequest GetRequest(const std::string& query) {
  CgiRequest request;
  request.env["REQUEST_METHOD"] = "GET";
  request.env["QUERY_STRING"] = query;
  return request;
}

// Markup and quotes in each field in turn, the other fields valid, posted
// and in the query; then in every field at once.
TEST_F(HostileRequests, MarkupInEveryFieldNeverReachesThePage) {
  for (const Program& program : Programs()) {
    for (const std::string& value : MarkupValues()) {
      for (size_t f = 0; f <= program.fields.size(); ++f) {
        auto pairs = program.fields;
        if (f < pairs.size()) {
          pairs[f].second = value;
        } else {
          for (auto& pair : pairs) pair.second = value;
        }
        ResetShop();
        std::string what = "markup in " + (f < pairs.size() ? pairs[f].first : "every field");
        Run(program, PostRequest(EncodeForm(pairs)), what);
        bool names_file = f == pairs.size() ? !program.names_file.empty()
                                            : program.names_file.count(pairs[f].first) > 0;
        CheckFiles(program, !names_file, what);
        ResetShop();
        Run(program, GetRequest(EncodeForm(pairs)), what + " (query)");
        CheckFiles(program, !names_file, what + " (query)");
      }
    }
  }
}

// Path names, NUL bytes and absurd numbers in the fields that name a file
// or a row (nothing changes) and in the fields read as numbers (a clear
// page or the error page; only the caller's own files may change).
TEST_F(HostileRequests, PathsAndNulBytesInFileAndRowFieldsChangeNothing) {
  for (const Program& program : Programs()) {
    for (const auto& [field, unused] : program.fields) {
      const bool names_file = program.names_file.count(field) > 0;
      if (!names_file && program.numbers.count(field) == 0) continue;
      for (const std::string& value : NameValues()) {
        auto pairs = program.fields;
        for (auto& pair : pairs) {
          if (pair.first == field) pair.second = value;
        }
        ResetShop();
        std::string what = field + "=" + UrlEncode(value);
        CgiResult result = Run(program, PostRequest(EncodeForm(pairs)), what);
        CheckFiles(program, !names_file, what);
        // Nothing from a file outside the shop reaches the page.
        EXPECT_EQ(result.out.find("root:"), std::string::npos) << what;
      }
    }
  }
}

// The request itself malformed: every case ends in a whole page, and no
// file changes unless the request is valid.
TEST_F(HostileRequests, MalformedRequestsEndInAPage) {
  struct Case {
    std::string what;
    std::map<std::string, std::string> env;
    std::string body;
    bool valid;  // the program may do its work
  };
  for (const Program& program : Programs()) {
    const std::string good = EncodeForm(program.fields);
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "x" + std::to_string(i) + "=%3Cscript%3E&";
    std::string too_many;
    for (int i = 0; i < 40000; ++i) too_many += "a=1&";
    const std::vector<Case> cases = {
        {"length beyond 32 bits", {{"CONTENT_LENGTH", "99999999999"}}, good, false},
        {"negative length", {{"CONTENT_LENGTH", "-5"}}, good, false},
        {"length of 2 GB", {{"CONTENT_LENGTH", "2147483647"}}, good, false},
        {"length as exponent", {{"CONTENT_LENGTH", "1e9"}}, good, true},
        {"length not a number", {{"CONTENT_LENGTH", "<script>"}}, good, true},
        {"length on a GET", {{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "-99999999999"}}, "", false},
        {"body shorter than announced", {{"CONTENT_LENGTH", std::to_string(good.size() + 500)}}, good, true},
        {"body longer than announced", {{"CONTENT_LENGTH", "3"}}, good + "&field9=<script>", true},
        {"bad escape", {}, good + "&x=%G1%", false},
        {"lone percent", {}, "x=%", false},
        {"raw 8-bit and control bytes", {}, good + "&x=\xFF\x01\x7F\r\n<script>", true},
        {"thousands of pairs", {}, good + "&" + many, true},
        // Programs that look up no field do their work all the same.
        {"more pairs than the table holds", {}, too_many + good, true},
        {"lower-case post", {{"REQUEST_METHOD", "post"}}, good, true},
        {"unknown method", {{"REQUEST_METHOD", "<script>"}}, good, true},
        {"multipart body", {{"CONTENT_TYPE", "multipart/form-data; boundary=x"}}, good, true},
        {"no content type", {{"CONTENT_TYPE", kUnset}}, good, true},
        // Without a usable address there is no caller: a search still works.
        {"no address", {{"REMOTE_ADDR", kUnset}}, good, true},
        {"address naming a path", {{"REMOTE_ADDR", "../../../../tmp/x"}}, good, true},
        {"markup in the address", {{"REMOTE_ADDR", "<script>x</script>"}}, good, true},
        // (in a folder of the name: the FastCGI responder chooses the program
        // by the last segment)
        {"markup in the script name",
         {{"SCRIPT_NAME", "/<script>x</script>/" + program.name + ".exe"}, {"CONTENT_LENGTH", "-1"}}, good, false},
    };
    for (const Case& c : cases) {
      CgiRequest request = PostRequest(c.body);
      for (const auto& [key, value] : c.env) request.env[key] = value;
      ResetShop();
      Run(program, request, c.what);
      CheckFiles(program, c.valid, c.what);
    }
    // A body that arrives in pieces is read whole.
    CgiRequest slow = PostRequest("");
    slow.body_pieces = {good.substr(0, good.size() / 2), good.substr(good.size() / 2)};
    ResetShop();
    Run(program, slow, "body in pieces");
    CheckFiles(program, true, "body in pieces");
  }
}

const Program& Find(const std::string& name) {
  for (const Program& program : Programs()) {
    if (program.name == name) return program;
  }
  throw std::runtime_error("no program " + name);
}

// The largest bodies the frame accepts, made of nothing but separators or
// of the smallest pairs: decoding them fits in 16 MiB of address space (the
// form table never grows past its limit), so the answer is the program's
// page or the overflow error of a table too large, never the out-of-memory
// error, and nothing changes but what a valid request may change.
TEST_F(HostileRequests, TheLargestBodiesDecodeInLittleMemory) {
  const size_t size = 1048576;
  std::string pairs;
  while (pairs.size() < size) pairs += "a=b&";
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"'='", std::string(size, '=')},
      {"'&'", std::string(size, '&')},
      {"'a=b&'", pairs.substr(0, size)},
  };
  for (const char* name : {"dbpeek", "cartshow", "bazaro"}) {
    const Program& program = Find(name);
    for (const auto& [what, body] : bodies) {
      ResetShop();
      CgiRequest request = PostRequest(body);
#ifndef SHOP_SANITIZED_PROGRAMS  // sanitized programs reserve far more
      request.address_space_limit = 16 << 20;
#endif
      CgiResult result = Run(program, request, what);
      CheckFiles(program, true, what);
      EXPECT_EQ(result.out.find("Out of memory"), std::string::npos) << name << " " << what;
    }
  }
}


// Customer text read back from carts and orders reaches the pages escaped:
// carts holding markup (as a hand edit or an older program may have left
// them) on every cart page, and an order posted with markup in every field
// on the order desk, whose file names are escaped too.
TEST_F(HostileRequests, StoredCustomerTextIsEscapedWhenShown) {
  const std::string cart = std::string(kCallerStem) + ".txt";
  const std::vector<std::string> carts = {
      Lines({"\"3\",\"2<script>x</script>\"", "\"<script>x</script>\",\"1\""}),
      Lines({"3<script>,1", "\"3\" zz9=\"1\",2"}),
      Lines({"\"3\",\"2\"", "\"1<script>\",\" 1 \""}),
  };
  for (const std::string& bytes : carts) {
    for (const char* name : {"cartshow", "cartfix", "cartform", "zeroitem", "ordpost"}) {
      const Program& program = Find(name);
      ResetShop();
      shop_.Write(cart, bytes);
      Run(program, PostRequest(EncodeForm(program.fields)), std::string("cart ") + bytes);
    }
  }

  // An order with markup in every field but the card number and expiry.
  ResetShop();
  auto form = OrderForm();
  for (auto& [field, value] : form) {
    if (field != "field12" && field != "field13") value = "<script>" + field + "</script>\" zz9=\"1";
  }
  Run(Find("ordpost"), PostRequest(EncodeForm(form)), "order with markup");
  std::vector<std::string> orders;
  for (const auto& name : shop_.List()) {
    if (name.starts_with(kCallerStem) && name.ends_with(".ord")) orders.push_back(name);
  }
  ASSERT_EQ(orders.size(), 1u) << "the order with markup was not stored";
  shop_.Write("<script>x.ord", SampleOrder("<script>y</script>"));
  CgiResult list = Run(Find("ordpick"), PostRequest(""), "order list");
  EXPECT_NE(list.out.find("&lt;script&gt;x.ord"), std::string::npos) << list.out;
  for (const std::string& order : {orders[0], std::string("<script>x.ord")}) {
    CgiResult sheet = Run(Find("ordsheet"), PostRequest(EncodeForm({{"field1", order}})), "sheet of " + order);
    EXPECT_NE(sheet.out.find("&lt;script&gt;"), std::string::npos) << sheet.out;
  }
}

}  // namespace
}  // namespace bazaro::testing
