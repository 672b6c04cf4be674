// Running another program of the system from bazaro-admin: started with
// fork and exec and an argument vector, never through a shell, so no text
// in an argument can become a command or an option of another program.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_CHILD_PROCESS_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_CHILD_PROCESS_H_

#include <chrono>
#include <string>
#include <vector>

namespace bazaro::admin {

struct ChildResult {
  bool started = false;    // false: the program could not be run (`failure` says why)
  bool timed_out = false;  // killed when the time was up
  int exit_code = -1;      // its exit status; -1 when it ended by a signal
  std::string out;         // its standard output, when captured
  std::string failure;
};

// Runs argv[0] (a path) with `argv`, `input` on its standard input, its
// standard error passed through to ours (or, with `discard_errors`, to
// /dev/null). With `capture_output` its standard output is collected into
// `out` (at most 1 MiB kept), else passed through. A program still running
// after `limit` is killed. Raises nothing.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input, bool capture_output,
                     std::chrono::seconds limit, bool discard_errors = false);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_CHILD_PROCESS_H_
