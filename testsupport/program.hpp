// Built-program tests: a run of a program with both streams captured, and its exit status read
// from the process layer's typed payload rather than from the text of its error.
#pragma once

#include <string>
#include <vector>

#include "platform/error.hpp"

namespace testsupport {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// 0 for a success, the status of a program that exited with another; a run that ended any
// other way (never started, killed by a signal) is a test failure and -1.
int exitStatus(const platform::Result<>& ran);

// Runs `program` with the test's environment, both of its output streams captured.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args);

#ifdef TARN_BINARY
// The built tarn.
inline Outcome runTarn(const std::vector<std::string>& args) { return runProgram(TARN_BINARY, args); }
#endif

}  // namespace testsupport
