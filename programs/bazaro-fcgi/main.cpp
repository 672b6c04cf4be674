// bazaro-fcgi: the shop's twelve programs as one FastCGI responder.
//
//   bazaro-fcgi [--socket PATH | --listen ADDR:PORT] [--workers N] [--max-requests N]
//
// Run with the shop's folder as the working directory, as for CGI. Without
// --socket or --listen it serves the FastCGI listen socket it was started
// with on descriptor 0, as a web server's spawner hands it over.
//
// The parent opens the socket and keeps a pool of single-threaded worker
// processes (default: one per core, at least 2); it serves no request
// itself. A caller's lock is a POSIX record lock, which belongs to a
// process, so two requests never share one. A worker that dies is replaced;
// a worker leaves, and is replaced, after --max-requests requests (default
// 10000). SIGTERM or SIGINT stops the workers (each after the request it
// is serving) and then the parent.
#include <fcgiapp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "programs/bazaro-fcgi/responder.h"

namespace bazaro {
namespace {

struct Options {
  std::string socket_path;  // --socket
  std::string listen;       // --listen ADDR:PORT
  long workers = 0;         // 0: one per core, at least 2
  long max_requests = 10000;
};

constexpr long kMostWorkers = 1024;

int Usage(const char* problem) {
  std::fprintf(stderr,
               "bazaro-fcgi: %s\n"
               "usage: bazaro-fcgi [--socket PATH | --listen ADDR:PORT] [--workers N] [--max-requests N]\n",
               problem);
  return 2;
}

bool PositiveNumber(std::string_view text, long most, long& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= most;
}

// Parses the command line; an error message, or nullptr.
const char* ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (i + 1 >= argc) return "every option takes a value";
    std::string_view value = argv[++i];
    if (option == "--socket") {
      if (value.empty()) return "--socket needs a path";
      options.socket_path = value;
    } else if (option == "--listen") {
      // An address is named, never every interface by default: whoever
      // reaches the port speaks for the web server (REMOTE_USER included).
      size_t colon = value.rfind(':');
      if (colon == std::string_view::npos || colon == 0 || colon + 1 == value.size()) {
        return "--listen needs ADDR:PORT";
      }
      options.listen = value;
    } else if (option == "--workers") {
      if (!PositiveNumber(value, kMostWorkers, options.workers)) return "--workers needs a number from 1 to 1024";
    } else if (option == "--max-requests") {
      if (!PositiveNumber(value, 1000000000, options.max_requests)) return "--max-requests needs a positive number";
    } else {
      return "unknown option";
    }
  }
  if (!options.socket_path.empty() && !options.listen.empty()) return "--socket and --listen exclude each other";
  return nullptr;
}

volatile sig_atomic_t stop_pool = 0;

void OnStopInParent(int) { stop_pool = 1; }
void OnChild(int) {}
void OnStopInWorker(int) { StopWorker(); }

pid_t StartWorker(int listen_fd, long max_requests, const sigset_t& parent_mask) {
  pid_t pid = fork();
  if (pid != 0) return pid;  // the parent, or -1
  struct sigaction action {};
  action.sa_handler = OnStopInWorker;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGCHLD, SIG_DFL);
  // A web server that hangs up mid-page ends that request only.
  signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_SETMASK, &parent_mask, nullptr);
  // A full exit, so that a worker renewed after its requests is checked as
  // a program ending is (the sanitizers' leak check).
  std::exit(RunWorker(listen_fd, max_requests));
}

int RunPool(int listen_fd, const Options& options) {
  long workers = options.workers;
  if (workers == 0) workers = std::max(2L, sysconf(_SC_NPROCESSORS_ONLN));

  // Signals are taken only inside sigsuspend, so none is missed between a
  // look at the flags and the wait.
  sigset_t handled, before;
  sigemptyset(&handled);
  sigaddset(&handled, SIGTERM);
  sigaddset(&handled, SIGINT);
  sigaddset(&handled, SIGCHLD);
  sigprocmask(SIG_BLOCK, &handled, &before);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStopInParent;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnChild;
  sigaction(SIGCHLD, &action, nullptr);

  std::set<pid_t> running;
  auto start = [&] {
    pid_t pid = StartWorker(listen_fd, options.max_requests, before);
    if (pid > 0) {
      running.insert(pid);
    } else {
      std::fprintf(stderr, "bazaro-fcgi: cannot start a worker: %s\n", std::strerror(errno));
    }
  };
  for (long i = 0; i < workers; ++i) start();

  sigset_t waiting = before;
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGCHLD);
  auto last_failure = std::chrono::steady_clock::time_point();
  while (!stop_pool) {
    int status;
    pid_t pid;
    bool replaced = false;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      running.erase(pid);
      bool failed = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      if (failed) {
        if (WIFSIGNALED(status)) {
          std::fprintf(stderr, "bazaro-fcgi: worker %d ended by signal %d; replaced\n", static_cast<int>(pid),
                       WTERMSIG(status));
        } else {
          std::fprintf(stderr, "bazaro-fcgi: worker %d ended with status %d; replaced\n", static_cast<int>(pid),
                       WEXITSTATUS(status));
        }
        // A worker that cannot serve at all is not restarted in a tight loop.
        auto now = std::chrono::steady_clock::now();
        if (now - last_failure < std::chrono::seconds(1)) std::this_thread::sleep_for(std::chrono::seconds(1));
        last_failure = now;
      }
      replaced = true;
    }
    if (stop_pool) break;
    if (replaced) {
      while (static_cast<long>(running.size()) < workers) start();
      continue;
    }
    if (running.size() < static_cast<size_t>(workers)) {
      // A fork that failed: try again shortly.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      while (static_cast<long>(running.size()) < workers) start();
      continue;
    }
    sigsuspend(&waiting);
  }

  for (pid_t pid : running) kill(pid, SIGTERM);
  while (!running.empty()) {
    int status;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid > 0) {
      running.erase(pid);
    } else if (errno != EINTR) {
      break;
    }
  }
  return 0;
}

// Whether something listens on the Unix socket at `path`.
bool SocketAnswers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

// The FastCGI library removes whatever stands at a socket's path before it
// binds: only a socket that no responder serves any more may be replaced,
// never a file of the shop nor a running responder's socket.
const char* SocketPathProblem(const std::string& path) {
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return "the socket path is too long";
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return nullptr;
  if (!S_ISSOCK(st.st_mode)) return "something other than a socket stands at the socket path";
  if (SocketAnswers(path)) return "another process serves the socket already";
  return nullptr;
}

int Main(int argc, char** argv) {
  Options options;
  if (const char* problem = ParseOptions(argc, argv, options)) return Usage(problem);
  if (FCGX_Init() != 0) return Usage("the FastCGI library cannot start");
  int listen_fd = 0;  // FCGI_LISTENSOCK_FILENO: the spawner's socket
  if (!options.socket_path.empty()) {
    if (const char* problem = SocketPathProblem(options.socket_path)) {
      std::fprintf(stderr, "bazaro-fcgi: cannot listen on %s: %s\n", options.socket_path.c_str(), problem);
      return 1;
    }
  }
  if (options.socket_path.empty() && options.listen.empty() && FCGX_IsCGI()) {
    std::fprintf(stderr, "bazaro-fcgi: descriptor 0 is no listening socket: give --socket or --listen\n");
    return 1;
  }
  if (!options.socket_path.empty() || !options.listen.empty()) {
    const std::string& where = options.socket_path.empty() ? options.listen : options.socket_path;
    listen_fd = FCGX_OpenSocket(where.c_str(), 128);
    if (listen_fd < 0) {
      std::fprintf(stderr, "bazaro-fcgi: cannot listen on %s: %s\n", where.c_str(), std::strerror(errno));
      return 1;
    }
  }
  // The socket made here, to be removed at the end while it is still ours.
  struct stat made {};
  if (!options.socket_path.empty()) lstat(options.socket_path.c_str(), &made);
  int status = RunPool(listen_fd, options);
  struct stat now {};
  if (!options.socket_path.empty() && lstat(options.socket_path.c_str(), &now) == 0 && now.st_ino == made.st_ino &&
      now.st_dev == made.st_dev) {
    unlink(options.socket_path.c_str());
  }
  return status;
}

}  // namespace
}  // namespace bazaro

int main(int argc, char** argv) { return bazaro::Main(argc, argv); }
