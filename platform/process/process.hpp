// Child processes: run a program from the search path with an argument list (never a shell),
// either capturing its trimmed standard output or attached to the given streams. Failures
// read "exit status N", "signal: killed" or "exec: "git": executable file not found in $PATH".
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <utility>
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
// as the system does, without regard to case on Windows), then `set` gives values.
struct Environment {
  std::vector<std::string> unset;
  std::vector<std::pair<std::string, std::string>> set;
};

// Runs with standard input inherited, in our process group and with our terminal, and its
// output written to `out` and `err`: directly when they are the process's own streams, else
// copied from pipes until the child ends (not until whatever it left running lets go of them).
// Waits for the child alone; what it starts to outlive it is left alone. A stop of ours ends
// the child and everything it started, and nothing else of ours (Linux: it runs under a
// reaper of its own, which also does so should we die unstopped; Windows: its job object).
Result<> run(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const Environment& environment = {});

// Hands a URL to the system's opener as one argument (xdg-open here; rundll32
// url.dll,FileProtocolHandler on Windows) and waits for it. The opener's standard output is
// discarded so that it never mixes into ours; its error output stays visible.
Result<> openURL(const std::string& url);

}  // namespace platform::process
