/*
 * Runs a program to its end and reduces the result to an exit status and the text of both streams.
 */
#include "testsupport/program.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/process/process.hpp"

namespace testsupport {

int exitStatus(const platform::Result<>& ran) {
  if (ran) return 0;
  if (const auto* exited = ran.error().as<platform::process::ExitStatus>()) return exited->status;
  // Unlike FAIL, this does not return, so it works in a function with a result.
  ADD_FAILURE() << "the program did not exit: " << ran.error().message();
  return -1;
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = exitStatus(platform::process::run(program, args, out, err));
  return {status, out.str(), err.str()};
}

}  // namespace testsupport
