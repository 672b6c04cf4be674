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
  // Those of the fields that name a file or a row.
  std::set<std::string> names_file;
  // Files a valid request may change or create (the caller's own).
  std::set<std::string> may_write;
};

const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"dbpeek", "DBPEEK", false, false, {{"field1", "3"}}, {"field1"}, {}},
  };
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

std::string Encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string body;
  for (const auto& [name, value] : pairs) {
    if (!body.empty()) body += '&';
    body += UrlEncode(name) + "=" + UrlEncode(value);
  }
  return body;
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
    WriteShop(shop_);
    // The caller's files and another caller's, so that damage shows.
    shop_.Write(std::string(kCallerStem) + ".txt", Lines({"\"3\",\"2\"", "\"5\",\"1\""}));
    shop_.Write("000777.txt", Lines({"\"1\",\"4\""}));
    shop_.Write("000777-1.ord", Lines({"\"POSTED\",\"01/02/2024\""}));
    shop_.Write("000777.bad", Lines({"\"1\""}));
    probe_ = std::filesystem::path(shop_.path()).parent_path().string() + "/hostile-probe";
    unlink(probe_.c_str());
  }

  std::map<std::string, std::string> Env(const Program& program) const {
    std::map<std::string, std::string> env{{"REMOTE_ADDR", kCallerAddr}};
    if (program.staff_only) env["REMOTE_USER"] = "clerk";
    return env;
  }

  // Runs the request and checks the page; returns it.
  CgiResult Run(const Program& program, CgiRequest request, const std::string& what) {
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
    bool error_page = result.out.starts_with(Header("Internal Error", colour));
    EXPECT_TRUE(own_page || error_page) << result.out.substr(0, 200);
    EXPECT_TRUE(result.out.ends_with(Footer())) << result.out;
    EXPECT_FALSE(HasRawMarkup(result.out)) << result.out;
    EXPECT_EQ(result.signal, 0);
    struct stat st;
    EXPECT_NE(stat(probe_.c_str(), &st), 0) << "a file was written outside the shop";
  }

  // Files other than those the program may write are unchanged; with
  // `valid` false, no file changed at all.
  void CheckFiles(const Program& program, const Snapshot& before, bool valid, const std::string& what) {
    SCOPED_TRACE(program.name + ": " + what);
    Snapshot after = TakeSnapshot(shop_);
    if (!valid) {
      EXPECT_EQ(Differences(before, after), "");
      return;
    }
    Snapshot kept_before = before;
    Snapshot kept_after = after;
    for (const auto& name : program.may_write) {
      kept_before.erase(name);
      kept_after.erase(name);
    }
    EXPECT_EQ(Differences(kept_before, kept_after), "");
  }

  static constexpr const char* kGreenPageColour = "#C0FFC0";
  ShopDir shop_;
  std::string probe_;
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
        Snapshot before = TakeSnapshot(shop_);
        std::string what = "markup in " + (f < pairs.size() ? pairs[f].first : "every field");
        Run(program, PostRequest(Encode(pairs)), what);
        bool names_file = f == pairs.size() ? !program.names_file.empty()
                                            : program.names_file.count(pairs[f].first) > 0;
        CheckFiles(program, before, !names_file, what);
        Run(program, GetRequest(Encode(pairs)), what + " (query)");
      }
    }
  }
}

// Path names, NUL bytes and absurd numbers in the fields that name a file
// or a row: a clear page or the error page, and nothing changes.
TEST_F(HostileRequests, PathsAndNulBytesInFileAndRowFieldsChangeNothing) {
  for (const Program& program : Programs()) {
    for (const std::string& field : program.names_file) {
      for (const std::string& value : NameValues()) {
        auto pairs = program.fields;
        for (auto& pair : pairs) {
          if (pair.first == field) pair.second = value;
        }
        Snapshot before = TakeSnapshot(shop_);
        std::string what = field + "=" + UrlEncode(value);
        CgiResult result = Run(program, PostRequest(Encode(pairs)), what);
        CheckFiles(program, before, false, what);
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
    const std::string good = Encode(program.fields);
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
        {"lone percent", {}, "%", false},
        {"raw 8-bit and control bytes", {}, good + "&x=\xFF\x01\x7F\r\n<script>", true},
        {"thousands of pairs", {}, good + "&" + many, true},
        {"more pairs than the table holds", {}, too_many + good, false},
        {"lower-case post", {{"REQUEST_METHOD", "post"}}, good, true},
        {"unknown method", {{"REQUEST_METHOD", "<script>"}}, good, true},
        {"multipart body", {{"CONTENT_TYPE", "multipart/form-data; boundary=x"}}, good, true},
        {"no content type", {{"CONTENT_TYPE", kUnset}}, good, true},
        {"no address", {{"REMOTE_ADDR", kUnset}}, good, false},
        {"address naming a path", {{"REMOTE_ADDR", "../../../../tmp/x"}}, good, false},
        {"markup in the address", {{"REMOTE_ADDR", "<script>x</script>"}}, good, false},
        {"markup in the script name", {{"SCRIPT_NAME", "/<script>x</script>.exe"}, {"CONTENT_LENGTH", "-1"}}, good, false},
    };
    for (const Case& c : cases) {
      CgiRequest request = PostRequest(c.body);
      for (const auto& [key, value] : c.env) request.env[key] = value;
      Snapshot before = TakeSnapshot(shop_);
      Run(program, request, c.what);
      CheckFiles(program, before, c.valid, c.what);
    }
    // A body that arrives in pieces is read whole.
    CgiRequest slow = PostRequest("");
    slow.body_pieces = {good.substr(0, good.size() / 2), good.substr(good.size() / 2)};
    Snapshot before = TakeSnapshot(shop_);
    Run(program, slow, "body in pieces");
    CheckFiles(program, before, true, "body in pieces");
  }
}

}  // namespace
}  // namespace bazaro::testing
