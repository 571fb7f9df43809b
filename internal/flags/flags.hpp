// Flags that mean the same everywhere: the global flags of the root, the shared paging,
// dry-run and filter sets, the output-format check, and the opening of file arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/fs/fs.hpp"
#include "platform/io.hpp"

namespace platform::jq {
class Program;
}

namespace tarn::flags {

// The eleven flags of the root command, inherited by every command.
std::vector<platform::cli::Flag> Global();

// Each call returns new flag objects, so command constructors can add them freely.
std::vector<platform::cli::Flag> PaginationFlags();
platform::cli::Flag DryRun();
std::vector<platform::cli::Flag> FilterFlags();

// The effective output format of the running command: "table", "json", "json-compact",
// or "" (printed as a table); conflicting or invalid output flags are an error.
platform::Result<std::string> OutputFormat(const platform::cli::Command& command);
// The root's before-hook: stops the run before any action on a bad output flag or a --jq
// expression that does not parse ("parse jq expression: %w"), so that a command never makes
// its change and then fails to print it. The compiled expression is kept for rendering.
platform::Result<> ValidateOutputFlags(platform::cli::Command& command);
// The --jq expression as ValidateOutputFlags compiled it, or nullptr.
std::shared_ptr<platform::jq::Program> CompiledJQ(const platform::cli::Command& command);
bool WantsJSONOutput(const platform::cli::Command& command);
// "json" or "json-compact".
bool IsJSONFormat(std::string_view format);

struct Pagination {
  int64_t Page = 0;
  int64_t PerPage = 0;
  int64_t Limit = 0;
  bool PageInfo = false;
};
// Zero values for a command that declares no paging flags.
Pagination PaginationFromCommand(const platform::cli::Command& command);

// "-" is `standardInput`, which stays open when the returned reader goes away; otherwise
// the file opened for reading.
platform::Result<std::unique_ptr<platform::io::Reader>> OpenInput(
    const std::string& path, platform::io::Reader& standardInput);
// The whole of an input: a regular file as long as it is, any other source (standard input, a
// pipe, a device) up to platform::io::kMaxUnsizedBytes, past which the error names `flag`
// (and carries platform::io::TooLarge). Read errors are returned unchanged.
platform::Result<std::string> ReadInput(platform::io::Reader& input, std::string_view flag);
// "-" is `standardOutput`, left open by close(); otherwise the file created or truncated.
platform::Result<std::unique_ptr<platform::fs::OutFile>> OpenDownloadDestination(
    const std::string& path, std::ostream& standardOutput);

}  // namespace tarn::flags
