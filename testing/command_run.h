// Runs a built command-line tool of the shop (bin/NAME) with arguments, in a
// given folder, for tests that use it as an operator does.
#ifndef BAZARO_TESTING_COMMAND_RUN_H_
#define BAZARO_TESTING_COMMAND_RUN_H_

#include <string>
#include <vector>

namespace bazaro::testing {

struct CommandResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int exit_code = -1;
};

// Runs ProgramPath(program) with `args` in `folder`, standard input empty.
// A crash or a sanitizer's report fails the test.
CommandResult RunCommand(const std::string& folder, const std::string& program,
                         const std::vector<std::string>& args);

}  // namespace bazaro::testing

#endif  // BAZARO_TESTING_COMMAND_RUN_H_
