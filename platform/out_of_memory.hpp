// The report of a run that runs out of memory where no error can travel back: inside a
// library that can neither return the failure nor unwind through its frames (libjq). The
// report is made beforehand, in the run's own error form, and is written with one system
// call before the process ends with status 1: nothing on that road allocates.
#pragma once

#include <functional>
#include <string>

namespace platform::oom {

// Who makes the report (the entry, which knows the run's error form); empty to forget it.
// The maker must stay valid until it is replaced.
void setReportMaker(std::function<std::string()> maker);

// Asks the maker for the report now and keeps it; without a maker the report is
// "Error: out of memory\n". Called where such a library is set up, after the flags are read.
void prepareReport();

// Writes the report kept on the standard error and ends the process with status 1, running
// nothing else (no exit handlers, no destructors). Allocates nothing. While a stop is under way
// (platform::interrupt), waits instead for the stop to end the process.
[[noreturn]] void exitWithReport() noexcept;

}  // namespace platform::oom
