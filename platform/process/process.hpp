// Child processes: run a program from the search path with an argument list (never a shell),
// either capturing its trimmed standard output or attached to the given streams. Failures
// read "exit status N", "signal: killed" or "exec: "git": executable file not found in $PATH".
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform::process {

// Payload of the error of a child that ran and exited with a status other than 0, so that a
// caller reads the status without parsing the message.
struct ExitStatus {
  int status = 0;
};

// Runs and returns its standard output with surrounding white space trimmed; its error
// output is discarded. A failure to start or a non-zero exit is an error ("exit status 1").
Result<std::string> output(const std::string& program, const std::vector<std::string>& args);

// A change to what a child inherits: the named variables are left out (their names compared
// as the system does, without regard to case on Windows).
struct Environment {
  std::vector<std::string> unset;
  // Neither our terminal nor our process group: a session of its own (Windows: a job
  // object), standard input from the null device, its output through pipes. A stop ends
  // everything it started with it, and so does its own end.
  bool ownGroup = false;
};

// Runs with standard input inherited and its output copied to `out` and `err` (directly
// when they are the process's own streams). Waits for the end.
Result<> run(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const Environment& environment = {});

// Hands a URL to the system's opener as one argument (xdg-open here; rundll32
// url.dll,FileProtocolHandler on Windows) and waits for it. The opener's standard output is
// discarded so that it never mixes into ours; its error output stays visible.
Result<> openURL(const std::string& url);

}  // namespace platform::process
