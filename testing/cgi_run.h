// Runs a built program exactly as a web server would, for page-level tests:
// the working directory is a fresh shop directory, the CGI variables are the
// whole environment, the body arrives on standard input and the page is
// captured from standard output.
#ifndef BAZARO_TESTING_CGI_RUN_H_
#define BAZARO_TESTING_CGI_RUN_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bazaro::testing {

// A temporary shop directory, removed with everything in it at the end.
class ShopDir {
 public:
  ShopDir();
  ~ShopDir();
  ShopDir(const ShopDir&) = delete;
  ShopDir& operator=(const ShopDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, std::string_view bytes) const;
  // Writes a file for the owner alone (mode 0600), as the card key is.
  void WriteSecret(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;  // fails the test if missing
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;
  std::vector<std::string> List() const;  // file names, sorted

 private:
  std::string path_;
};

struct CgiRequest {
  std::string program;                      // "bazaro": runs bin/bazaro
  std::map<std::string, std::string> env;   // CGI variables; see the defaults below
  std::string body;                         // standard input
  // When not empty, the body arrives through a pipe in these pieces, with a
  // short pause between them, as a slow client's body would.
  std::vector<std::string> body_pieces;
  bool stdout_is_pipe = false;              // else a regular file (the page is the same)
  // When above 0, the program is killed with SIGKILL after this many
  // microseconds if it is still running (a crash at a random moment).
  long kill_after_us = 0;
  // When 0 or more, the largest file the program may write (RLIMIT_FSIZE,
  // with SIGXFSZ ignored): a write beyond it fails as on a full disk.
  long long file_size_limit = -1;
  // When above 0, the most address space the program may take, in bytes
  // (RLIMIT_AS): an allocation beyond it fails as when memory runs out.
  long long address_space_limit = 0;
};

// The exit status the sanitized build's programs end with after a report
// (set through ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS).
inline constexpr int kSanitizerExitCode = 86;

struct CgiResult {
  std::string out;   // every byte the program wrote to standard output
  std::string err;   // every byte it wrote to standard error (the server's error log)
  int exit_code = -1;
  int signal = 0;    // the signal that ended it, if any
};

// Defaults filled in where `env` leaves them out: SCRIPT_NAME "/NAME.exe",
// REMOTE_ADDR "192.168.10.20", REQUEST_METHOD "GET"; for a POST also
// CONTENT_LENGTH (the body's size) and CONTENT_TYPE
// "application/x-www-form-urlencoded". A variable set to the value
// kUnset is left out of the environment altogether.
inline constexpr const char* kUnset = "\x01unset";
//
// With SHOP_PAGE_TESTS_VIA=fastcgi in the test's environment, the same
// request goes to the FastCGI responder instead: bin/bazaro-fcgi is started
// in the shop directory with one worker for this request, and the FastCGI
// client cgi-fcgi sends it the CGI variables and the body; the page, the
// error-log line (the FastCGI stderr stream) and the exit status (the
// request's) are what the client passes on. A kill (kill_after_us) then
// kills the worker in the middle of the request; the file and memory
// limits are the worker's.
CgiResult RunCgi(const ShopDir& shop, CgiRequest request);
// Whether page tests run through the FastCGI responder.
bool PageTestsViaFastCgi();

// The FastCGI responder bin/bazaro-fcgi serving a shop directory on a
// socket of its own, started with `arguments` after "--socket PATH" and
// under the file-size and memory limits of `limits`; stopped with SIGTERM
// when the object goes. A worker that died (unless KillWorkers killed it)
// or a responder that did not stop cleanly fails the test.
class FastCgiResponder {
 public:
  explicit FastCgiResponder(const ShopDir& shop, std::vector<std::string> arguments = {"--workers", "1"},
                            const CgiRequest& limits = {});
  ~FastCgiResponder();
  FastCgiResponder(const FastCgiResponder&) = delete;
  FastCgiResponder& operator=(const FastCgiResponder&) = delete;

  const std::string& socket() const { return socket_; }
  pid_t pid() const { return pid_; }
  // Its worker processes now, by pid.
  std::vector<pid_t> Workers() const;
  // SIGKILL to every worker, as a crash.
  void KillWorkers();
  // SIGTERM to the responder; waits for it and returns its wait status.
  int Stop();
  // What the responder itself wrote to standard error so far.
  std::string Log() const;

 private:
  std::string folder_;
  std::string socket_;
  std::string log_;
  pid_t pid_ = -1;
  int stop_status_ = 0;
  bool workers_killed_ = false;
};

// RunCgi's request sent to a running responder through cgi-fcgi.
CgiResult RunFastCgi(FastCgiResponder& responder, const ShopDir& shop, CgiRequest request);
// The same, to whatever serves FastCGI on the Unix socket `socket`.
CgiResult RunFastCgiAt(const std::string& socket, const ShopDir& shop, CgiRequest request);
// The FastCGI client the twin runs (Debian: libfcgi-bin).
inline constexpr const char* kFastCgiClient = "/usr/bin/cgi-fcgi";

CgiResult Get(const ShopDir& shop, const std::string& program, const std::string& query = "",
              std::map<std::string, std::string> env = {});
CgiResult Post(const ShopDir& shop, const std::string& program, const std::string& body,
               std::map<std::string, std::string> env = {});

// The path of a built program: $SHOP_BIN_DIR/NAME when that variable is set,
// else the build's bin folder.
std::string ProgramPath(const std::string& program);

// Every byte readable from `fd` until its end.
std::string ReadToEnd(int fd);

// Each line followed by CR LF, joined.
std::string Lines(std::initializer_list<std::string_view> lines);
// The five header lines of a page with this title, background colour and status.
std::string Header(std::string_view title, std::string_view colour = "#FFFFFF",
                   std::string_view status = "200 OK");
// The footer line.
std::string Footer();
// The whole internal-error page. Its status follows from the error number
// that ends the message: "400 Bad Request" for 65001, "413 Content Too
// Large" for 413, else "500 Internal Server Error".
std::string ErrorPage(std::string_view script_name, std::string_view message,
                      std::string_view admin_email, std::string_view colour = "#FFFFFF");

}  // namespace bazaro::testing

#endif  // BAZARO_TESTING_CGI_RUN_H_
