/*
 * Runs the shop's programs for tests. ShopDir makes a temporary shop folder and reads and writes
 * its files. RunRequest forks a child in that folder with a built environment, feeds the body on
 * standard input, and collects standard output, standard error and the wait status. When a
 * FastCgiResponder or socket is given, the child is the FastCGI client bound to that socket, and
 * the responder's process applies the resource limits. Get and Post fill in the method and the
 * query or body and go through RunCgi. Lines, Header, Footer and ErrorPage build the pages that
 * tests expect byte for byte.
 */
#include "testing/cgi_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace bazaro::testing {

namespace fs = std::filesystem;

ShopDir::ShopDir() {
  // mkdtemp rewrites the XXXXXX in place, so the template is copied into a writable,
  // NUL-terminated buffer first.
  std::string base = fs::temp_directory_path().string() + "/shoptest.XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  }
  path_ = name.data();
}

ShopDir::~ShopDir() {
  std::error_code ignored;
  // The error_code form of remove_all does not throw from the destructor, and a folder that is
  // already gone is ignored.
  fs::remove_all(path_, ignored);
}

void ShopDir::Write(const std::string& name, std::string_view bytes) const {
  // Binary mode and truncation leave the file holding exactly the given bytes, with CRLF kept as
  // written.
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << name;
}

void ShopDir::WriteSecret(const std::string& name, std::string_view bytes) const {
  Write(name, bytes);
  // Afterwards the file is readable and writable by its owner alone.
  if (chmod(PathOf(name).c_str(), 0600) != 0) ADD_FAILURE() << "cannot chmod " << name;
}

std::string ShopDir::Read(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  // A missing file fails the test and reads as empty, so the caller's comparison still runs.
  if (!in) {
    ADD_FAILURE() << "missing file " << name;
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ShopDir::Exists(const std::string& name) const {
  struct stat st;
  // lstat rather than stat, so a dangling symbolic link still counts as existing.
  return lstat(PathOf(name).c_str(), &st) == 0;
}

void ShopDir::Remove(const std::string& name) const { unlink(PathOf(name).c_str()); }

std::vector<std::string> ShopDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  // The listing is sorted, so tests can compare it with a fixed list whatever the directory's
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProgramPath(const std::string& program) {
  const char* dir = std::getenv("SHOP_BIN_DIR");
  // An empty SHOP_BIN_DIR counts as unset and falls back to the compiled-in SHOP_BIN_DIR.
  return std::string(dir && *dir ? dir : SHOP_BIN_DIR) + "/" + program;
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    // Reads until end of file or an error other than EINTR; on an error, what was read so far is
    // returned.
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return bytes;
}

namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write error other than EINTR, or a zero-byte write, drops the remaining bytes without a
    // report.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Whether an exited child has ended, without reaping it.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child unreaped, so its pid cannot be reused before the later waitpid;
  // si_pid stays zero while the child still runs.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

// Runs the request as a CGI program, or through `responder` when given, or
// through whatever serves FastCGI on `socket` when that is given.
CgiResult RunRequest(const ShopDir& shop, CgiRequest request, FastCgiResponder* responder,
                     const std::string& socket = "");

bool PageTestsViaFastCgi() {
  const char* via = std::getenv("SHOP_PAGE_TESTS_VIA");
  // Only the exact value "fastcgi" switches the page tests; any other value, or none, runs the
  // programs as plain CGI.
  return via != nullptr && std::string_view(via) == "fastcgi";
}


FastCgiResponder::FastCgiResponder(const ShopDir& shop, std::vector<std::string> arguments, const CgiRequest& limits) {
  std::string base = fs::temp_directory_path().string() + "/fcgirun.XXXXXX";
  std::vector<char> folder(base.begin(), base.end());
  folder.push_back('\0');
  if (mkdtemp(folder.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  folder_ = folder.data();
  socket_ = folder_ + "/fcgi.sock";
  log_ = folder_ + "/responder-log";
  std::string program = ProgramPath("bazaro-fcgi");
  // The program path goes first as argv[0], then --socket and the socket path, then the caller's
  // arguments.
  arguments.insert(arguments.begin(), {program, "--socket", socket_});
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Exit code 126 marks a failed chdir and 127 a failed exec; both happen before the responder
    // starts.
    if (chdir(shop.path().c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    int log_fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log_fd, 2);
    // Closing inherited descriptors 3 to 255 keeps the test process's pipes and files from staying
    // open in the responder.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    // A file size limit applies from 0 upward, while an address space limit applies only above 0.
    if (limits.file_size_limit >= 0) {
      // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
      // process.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(limits.file_size_limit),
                             static_cast<rlim_t>(limits.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (limits.address_space_limit > 0) {
      struct rlimit limit = {static_cast<rlim_t>(limits.address_space_limit),
                             static_cast<rlim_t>(limits.address_space_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Sanitizer settings pass through, so that a sanitized build reports.
    std::vector<std::string> entries;
    for (const char* key : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(key)) entries.push_back(std::string(key) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The responder sees only the sanitizer entries, none of the test's own environment.
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Polls up to 1000 times, 2 ms apart (about two seconds plus connect time), until the socket
  // accepts a connection.
  for (int i = 0; i < 1000; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (connected) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The responder's stderr log is appended so the failure shows why it never listened.
  ADD_FAILURE() << "bazaro-fcgi does not listen on " << socket_ << "\n" << Log();
}

FastCgiResponder::~FastCgiResponder() {
  int status = Stop();
  // The log is read after Stop, so it holds all the responder wrote; once KillWorkers has run,
  // neither the log nor the status is checked.
  std::string log = Log();
  // A worker that crashed, or a sanitizer's report, fails the test.
  if (!workers_killed_ && (!log.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    ADD_FAILURE() << "bazaro-fcgi: wait status " << status << "\n" << log;
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

int FastCgiResponder::Stop() {
  // A second Stop returns the status saved by the first, because the pid has already been reaped.
  if (pid_ <= 0) return stop_status_;
  kill(pid_, SIGTERM);
  while (waitpid(pid_, &stop_status_, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return stop_status_;
}

std::vector<pid_t> FastCgiResponder::Workers() const {
  std::vector<pid_t> workers;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold blanks and brackets.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // Skipping ") " reaches the state letter and the parent pid, the next two fields.
    std::istringstream rest(line.substr(close + 2));
    char state;
    long parent;
    // Children of the responder that are not zombies count as its workers.
    if (rest >> state >> parent && parent == pid_ && state != 'Z') workers.push_back(std::stoi(name));
  }
  std::sort(workers.begin(), workers.end());
  return workers;
}

void FastCgiResponder::KillWorkers() {
  // Set first, so the destructor skips its checks even when a kill fails.
  workers_killed_ = true;
  for (pid_t worker : Workers()) kill(worker, SIGKILL);
}

std::string FastCgiResponder::Log() const {
  int fd = open(log_.c_str(), O_RDONLY);
  // A missing log reads as empty, which the destructor treats as a clean run.
  if (fd < 0) return "";
  std::string log = ReadToEnd(fd);
  close(fd);
  return log;
}

CgiResult RunCgi(const ShopDir& shop, CgiRequest request) {
  // Plain CGI unless SHOP_PAGE_TESTS_VIA is fastcgi. Then a fresh responder with one worker takes
  // the request's limits, since that worker runs the program.
  if (!PageTestsViaFastCgi()) return RunRequest(shop, std::move(request), nullptr);
  // One responder with one worker for this request, under its limits.
  FastCgiResponder responder(shop, {"--workers", "1"}, request);
  return RunRequest(shop, std::move(request), &responder);
}

CgiResult RunFastCgi(FastCgiResponder& responder, const ShopDir& shop, CgiRequest request) {
  return RunRequest(shop, std::move(request), &responder);
}

CgiResult RunFastCgiAt(const std::string& socket, const ShopDir& shop, CgiRequest request) {
  return RunRequest(shop, std::move(request), nullptr, socket);
}

CgiResult RunRequest(const ShopDir& shop, CgiRequest request, FastCgiResponder* responder, const std::string& socket) {
  auto& env = request.env;
  auto set_default = [&env](const std::string& key, const std::string& value) {
    // set_default keeps any key the test set, so a test can replace SCRIPT_NAME, REMOTE_ADDR or
    // the method.
    if (env.find(key) == env.end()) env[key] = value;
  };
  set_default("SCRIPT_NAME", "/" + request.program + ".exe");
  set_default("REMOTE_ADDR", "192.168.10.20");
  set_default("REQUEST_METHOD", "GET");
  if (env["REQUEST_METHOD"] == "POST") {
    size_t size = request.body.size();
    for (const auto& piece : request.body_pieces) size += piece.size();
    // The length covers the body and every piece: a 3-byte body with pieces of 2 and 4 bytes gives
    // CONTENT_LENGTH 9.
    set_default("CONTENT_LENGTH", std::to_string(size));
    set_default("CONTENT_TYPE", "application/x-www-form-urlencoded");
  }
  // Sanitizer settings pass through, so that a sanitized build reports.
  for (const char* key : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(key)) set_default(key, value);
  }
  std::vector<std::string> entries;
  for (const auto& [key, value] : env) {
    // A value of kUnset drops the key altogether, so a test can run without a variable the
    // defaults would set.
    if (value != kUnset) entries.push_back(key + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Standard input: a file holding the body, or a pipe fed in pieces.
  std::string scratch = fs::temp_directory_path().string() + "/cgirun.XXXXXX";
  std::vector<char> scratch_name(scratch.begin(), scratch.end());
  scratch_name.push_back('\0');
  if (mkdtemp(scratch_name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  std::string scratch_dir = scratch_name.data();
  std::string in_path = scratch_dir + "/stdin";
  std::string out_path = scratch_dir + "/stdout";
  std::string err_path = scratch_dir + "/stderr";
  int in_pipe[2] = {-1, -1};
  int in_fd;
  // Pieces need a pipe so they can arrive spread over time; a whole body goes in a file, which the
  // program reads from its first byte.
  if (!request.body_pieces.empty()) {
    if (pipe(in_pipe) != 0) ADD_FAILURE() << "pipe failed";
    in_fd = in_pipe[0];
  } else {
    int fd = open(in_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    WriteAll(fd, request.body);
    close(fd);
    // Reopened read-only, so the child's stdin starts at the body's first byte.
    in_fd = open(in_path.c_str(), O_RDONLY);
  }
  int out_pipe[2] = {-1, -1};
  int out_fd;
  if (request.stdout_is_pipe) {
    if (pipe(out_pipe) != 0) ADD_FAILURE() << "pipe failed";
    out_fd = out_pipe[1];
  } else {
    // Without a pipe, stdout goes to a file, which never fills, so the parent can wait for the
    // exit before reading it.
    out_fd = open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  }

  std::string program = ProgramPath(request.program);
  std::vector<std::string> arguments = {program};
  const bool fastcgi = responder != nullptr || !socket.empty();
  if (fastcgi) {
    program = kFastCgiClient;
    // In FastCGI mode the child is the client program, connected to the responder's socket or the
    // one given.
    arguments = {program, "-bind", "-connect", responder != nullptr ? responder->socket() : socket};
  }
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(shop.path().c_str()) != 0) _exit(126);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    // Standard error is kept aside: a sanitizer's report goes there.
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With SHOP_TEST_STDERR set, the program's stderr reaches the terminal and result.err stays
    // empty.
    if (!std::getenv("SHOP_TEST_STDERR")) dup2(err_fd, 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    if (fastcgi) {
      // The responder's worker runs the program, under the limits.
    } else if (request.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(request.file_size_limit),
                             static_cast<rlim_t>(request.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // In FastCGI mode neither limit is set here, because the client is not the program under test.
    if (request.address_space_limit > 0 && !fastcgi) {
      struct rlimit limit = {static_cast<rlim_t>(request.address_space_limit),
                             static_cast<rlim_t>(request.address_space_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in_fd);
  if (in_pipe[1] >= 0) {
    for (const auto& piece : request.body_pieces) {
      // Each piece waits 20 ms before it is written, so the body arrives in bursts; closing the
      // write end then gives end of file.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      WriteAll(in_pipe[1], piece);
    }
    close(in_pipe[1]);
  }
  bool worker_killed = false;
  // Plain CGI SIGKILLs the program. FastCGI kills the responder's workers only if the client has
  // not ended, and then reports the request as SIGKILLed.
  if (request.kill_after_us > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(request.kill_after_us));
    if (!fastcgi) {
      kill(pid, SIGKILL);  // not yet reaped, so the pid is still this child's
    } else if (responder != nullptr && !HasEnded(pid)) {
      responder->KillWorkers();  // in the middle of the request
      worker_killed = true;
    }
  }
  CgiResult result;
  if (request.stdout_is_pipe) {
    // The parent closes its write end so ReadToEnd sees end of file once the child exits. Reading
    // before waitpid keeps a full pipe from stalling the child.
    close(out_pipe[1]);
    result.out = ReadToEnd(out_pipe[0]);
    close(out_pipe[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!request.stdout_is_pipe) {
    close(out_fd);
    int fd = open(out_path.c_str(), O_RDONLY);
    result.out = ReadToEnd(fd);
    close(fd);
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (worker_killed) {
    // A killed worker is reported as a killed program, with exit code -1 and SIGKILL, whatever the
    // client's own status was.
    result.exit_code = -1;
    result.signal = SIGKILL;
  }
  // A sanitizer's report (its exit status) or a crash fails the test that
  // ran the program, whatever the page looked like.
  {
    int fd = open(err_path.c_str(), O_RDONLY);
    if (fd >= 0) {
      result.err = ReadToEnd(fd);
      close(fd);
    }
  }
  const int crash = result.signal;
  // kSanitizerExitCode or a crash signal fails the test here; a SIGKILL from kill_after_us does
  // not.
  if (result.exit_code == kSanitizerExitCode || crash == SIGSEGV || crash == SIGABRT ||
      crash == SIGBUS || crash == SIGFPE || crash == SIGILL) {
    ADD_FAILURE() << request.program << " failed: exit status " << result.exit_code << ", signal "
                  << result.signal << "\n" << result.err;
  }
  std::error_code ignored;
  fs::remove_all(scratch_dir, ignored);
  return result;
}

CgiResult Get(const ShopDir& shop, const std::string& program, const std::string& query,
              std::map<std::string, std::string> env) {
  CgiRequest request{program, std::move(env), "", {}, false};
  request.env["REQUEST_METHOD"] = "GET";
  if (request.env.find("QUERY_STRING") == request.env.end()) request.env["QUERY_STRING"] = query;
  return RunCgi(shop, std::move(request));
}

CgiResult Post(const ShopDir& shop, const std::string& program, const std::string& body,
               std::map<std::string, std::string> env) {
  CgiRequest request{program, std::move(env), body, {}, false};
  request.env["REQUEST_METHOD"] = "POST";
  return RunCgi(shop, std::move(request));
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string joined;
  for (auto line : lines) {
    joined += line;
    // Every line ends in CRLF, the last one included: Lines({"a", "b"}) gives "a\r\nb\r\n".
    joined += "\r\n";
  }
  return joined;
}

std::string Header(std::string_view title, std::string_view colour, std::string_view status) {
  return "Status: " + std::string(status) + "\r\nContent-type: text/html\r\n\r\n<HTML><HEAD><TITLE>" + std::string(title) +
         "</TITLE></HEAD>\r\n<BODY bgcolor=\"" + std::string(colour) + "\">\r\n";
}

std::string Footer() { return "</BODY></HTML>\r\n"; }

std::string ErrorPage(std::string_view script_name, std::string_view message, std::string_view admin_email,
                      std::string_view colour) {
  std::string_view status = "500 Internal Server Error";
  // The number at the end sets the status: 65001 gives 400, 413 gives 413, any other 500. The two
  // blanks match ErrorMessage for a number of 0 or more.
  if (message.ends_with("=  65001")) status = "400 Bad Request";
  if (message.ends_with("=  413")) status = "413 Content Too Large";
  std::string page = Header("Internal Error", colour, status);
  page += Lines({
      "<H1>Error in " + std::string(script_name) + "</H1>",
      "The following internal error has occurred:",
      "<PRE>" + std::string(message) + "</PRE>",
      "<I>Please</I> note what you were doing when this problem occurred, ",
      "so we can identify and correct it. Write down the Web page you were ",
      "using, any data you may have entered into a form or search box, ",
      "and anything else that may help us duplicate the problem.",
      "Then contact the administrator of this service: ",
      "<A HREF=\"mailto:" + std::string(admin_email) + "\">",
      "<ADDRESS>&lt;" + std::string(admin_email) + "&gt;</ADDRESS></A>",
  });
  page += Footer();
  return page;
}

}  // namespace bazaro::testing
