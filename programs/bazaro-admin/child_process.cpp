#include "programs/bazaro-admin/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bazaro::admin {

namespace {

constexpr size_t kMaxOutput = 1 << 20;

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input, bool capture_output,
                     std::chrono::seconds limit, bool discard_errors) {
  ChildResult result;
  if (argv.empty()) {
    result.failure = "no program given";
    return result;
  }
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  int exec_report[2] = {-1, -1};
  // The pipes made so far are closed again when a later one fails.
  auto close_pipes = [&] {
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1], exec_report[0], exec_report[1]}) {
      if (fd >= 0) close(fd);
    }
  };
  if (pipe2(to_child, O_CLOEXEC) != 0 || (capture_output && pipe2(from_child, O_CLOEXEC) != 0) ||
      // An exec that fails is told back through this pipe (closed by a
      // successful exec).
      pipe2(exec_report, O_CLOEXEC) != 0) {
    result.failure = std::string("pipe: ") + std::strerror(errno);
    close_pipes();
    return result;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // A program that stops reading early must not end this one.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  pid_t pid = fork();
  if (pid < 0) {
    sigaction(SIGPIPE, &previous, nullptr);
    result.failure = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    dup2(to_child[0], 0);
    if (capture_output) dup2(from_child[1], 1);
    if (discard_errors) {
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
    }
    signal(SIGPIPE, SIG_DFL);
    // Nothing of ours but the exec report reaches the program.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != exec_report[1]) close(fd);
    }
    execv(args[0], args.data());
    int error = errno;
    (void)!write(exec_report[1], &error, sizeof error);
    _exit(127);
  }
  close(to_child[0]);
  close(exec_report[1]);
  if (capture_output) close(from_child[1]);
  int error = 0;
  ssize_t told = read(exec_report[0], &error, sizeof error);
  close(exec_report[0]);
  if (told == static_cast<ssize_t>(sizeof error)) {
    close(to_child[1]);
    if (capture_output) close(from_child[0]);
    waitpid(pid, nullptr, 0);
    sigaction(SIGPIPE, &previous, nullptr);
    result.failure = argv[0] + ": " + std::strerror(error);
    return result;
  }
  result.started = true;

  // Feed the input and collect the output together, so that neither side
  // waits on a full pipe, until both are done or the time is up.
  int in_fd = to_child[1];
  int out_fd = capture_output ? from_child[0] : -1;
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  if (input.empty()) CloseIfOpen(in_fd);
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  for (;;) {
    if (in_fd < 0 && out_fd < 0) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    int ready = poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t n = write(in_fd, input.data() + sent, input.size() - sent);
        if (n > 0) sent += static_cast<size_t>(n);
        // The program may stop reading early (it has what it needs, or it
        // failed): its exit status tells.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) CloseIfOpen(in_fd);
      } else {
        char buffer[65536];
        ssize_t n = read(out_fd, buffer, sizeof buffer);
        if (n > 0) {
          size_t keep = std::min(static_cast<size_t>(n), kMaxOutput - std::min(kMaxOutput, result.out.size()));
          result.out.append(buffer, keep);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          CloseIfOpen(out_fd);
        }
      }
    }
  }
  CloseIfOpen(in_fd);
  CloseIfOpen(out_fd);
  // The output is closed: wait for the exit, still within the time.
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      killed = true;
      continue;
    }
    usleep(20000);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  result.timed_out = killed;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (killed) result.failure = argv[0] + ": still running after " + std::to_string(limit.count()) + " s: stopped";
  return result;
}

}  // namespace bazaro::admin
