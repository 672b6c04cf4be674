/*
 * Runs a built tool in a child process whose working directory is `folder`, with standard input
 * from /dev/null and both output streams sent to files in a fresh scratch directory. Once the
 * child has been waited for, those files are read back into a CommandResult. A death by signal or
 * the sanitizer's exit code adds a test failure that carries the captured error text. The scratch
 * directory is removed before returning.
 */
#include "testing/command_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "testing/cgi_run.h"

namespace bazaro::testing {

CommandResult RunCommand(const std::string& folder, const std::string& program,
                         const std::vector<std::string>& args) {
  // Output goes to files, so neither stream can fill a pipe and stall.
  std::string scratch = std::filesystem::temp_directory_path().string() + "/cmdrun.XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, so on success `scratch` names the new
  // directory. On failure the result is empty, with exit_code -1.
  if (mkdtemp(scratch.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  std::string out_path = scratch + "/stdout";
  std::string err_path = scratch + "/stderr";
  std::string path = ProgramPath(program);
  std::vector<std::string> argv_text = {path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argv_text, so argv_text must stay alive until execv has run.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The child ends with 126 when the folder cannot be entered and with 127 when execv fails. The
    // parent sees these as ordinary exit codes.
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Descriptors 3 to 255 inherited from the test process are closed, so the tool gets only the
    // three standard streams.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it, so `status` is always that of the finished
  // child.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  CommandResult result;
  for (auto [file, text] : {std::pair{&out_path, &result.out}, std::pair{&err_path, &result.err}}) {
    int fd = open(file->c_str(), O_RDONLY);
    if (fd >= 0) {
      *text = ReadToEnd(fd);
      close(fd);
    }
  }
  // exit_code stays -1 when a signal ended the child.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status) || result.exit_code == kSanitizerExitCode) {
    ADD_FAILURE() << program << " crashed: exit status " << result.exit_code << "\n" << result.err;
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return result;
}

}  // namespace bazaro::testing
