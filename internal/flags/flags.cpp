/*
 * Builds flag definitions that commands share, then turns their parsed values into an output
 * format, a compiled jq program, a paging struct or an open stream. OutputFormat holds the rules
 * on the format flags, and ValidateOutputFlags and WantsJSONOutput both go through it, so they
 * judge a command line alike. ValidateOutputFlags leaves the compiled program in the root
 * command's metadata, where CompiledJQ looks it up, so validation must run first. OpenInput yields
 * a reader, and ReadInput chooses its size bound by whether that reader knows its remaining size.
 */
#include "internal/flags/flags.hpp"

#include <any>

#include "platform/jq/jq.hpp"
#include "platform/text/text.hpp"

namespace tarn::flags {

using platform::cli::Command;
using platform::cli::Flag;

namespace {

// The root's metadata key of the compiled --jq expression.
constexpr const char* kCompiledJQ = "tarn_jq_program";

// Replaces the whole variable list, so the flag ends up with just this one.
Flag withEnv(Flag f, std::string var) {
  f.envVars = {std::move(var)};
  return f;
}

Flag hiddenFlag(Flag f) {
  f.hidden = true;
  return f;
}

// Closing the standard input would end it for the rest of the run.
class BorrowedReader : public platform::io::Reader {
 public:
  explicit BorrowedReader(platform::io::Reader& inner) : inner_(inner) {}
  platform::Result<size_t> read(char* buf, size_t n) override { return inner_.read(buf, n); }
  // ReadInput decides on this value, so the wrapped source's own answer must come through: an
  // empty one here would put a source of known size under the limit.
  std::optional<uint64_t> remainingSize() const override { return inner_.remainingSize(); }

 private:
  // Not owned: the wrapped reader must outlive this one.
  platform::io::Reader& inner_;
};

}  // namespace

bool IsJSONFormat(std::string_view format) { return format == "json" || format == "json-compact"; }

std::vector<Flag> Global() {
  using namespace platform::cli;
  std::vector<Flag> list;
  list.reserve(11);  // every run makes them: no regrowth, each a move of seven members
  list.push_back(pathFlag("config", "path to tarn config file"));
  list.push_back(withEnv(stringFlag("login", "named Tarnhold login to use", {"l"}), "TARNHOLD_LOGIN"));
  list.push_back(withEnv(stringFlag("base-url", "Tarnhold API base URL"), "TARNHOLD_BASE_URL"));
  list.push_back(withDefault(
      stringFlag("output", "output format: table, json, or json-compact", {"o"}), "table"));
  list.push_back(boolFlag("json", "output pretty JSON"));
  list.push_back(boolFlag("json-compact", "output compact JSON"));
  list.push_back(stringFlag("jq", "filter JSON output using a jq expression", {"q"}));
  list.push_back(boolFlag("json-errors", "print command errors as JSON"));
  list.push_back(boolFlag("quiet", "suppress human success messages"));
  list.push_back(withEnv(
      stringFlag("repo", "select another repository using the owner/repo format", {"R"}),
      "TARNHOLD_REPO"));
  list.push_back(hiddenFlag(stringFlag(
      "owner", "repository owner for legacy commands that accept separate owner and repo values")));
  return list;
}

std::vector<Flag> PaginationFlags() {
  using namespace platform::cli;
  std::vector<Flag> list;
  list.push_back(withDefault(intFlag("page", "page number"), "1"));
  list.push_back(withDefault(intFlag("per-page", "items per page"), "30"));
  // Has no default, so an absent --limit reads as 0, while page and per-page read as 1 and 30.
  list.push_back(intFlag("limit", "maximum number of items to print"));
  list.push_back(boolFlag("page-info", "include pagination metadata in output"));
  return list;
}

Flag DryRun() { return platform::cli::boolFlag("dry-run", "preview without making an API request"); }

std::vector<Flag> FilterFlags() {
  using namespace platform::cli;
  std::vector<Flag> list;
  list.push_back(stringFlag("state", "resource state filter"));
  // The short name q is also that of the global --jq. On a command with this set, -q means
  // --query, and jq needs its long form.
  list.push_back(stringFlag("query", "search query", {"q"}));
  return list;
}

// These readers also serve commands that lack the flags they read (a command without the
// paging flags, a tree without the global ones): such a flag reads as not given.
namespace {
bool declared(const Command& command, std::string_view name) { return command.lookupFlag(name) != nullptr; }
}  // namespace

platform::Result<std::string> OutputFormat(const Command& command) {
  const bool hasOutput = declared(command, "output");
  const std::string output = hasOutput ? command.String("output") : std::string();
  // The default makes output read "table" even when it was not given. Only IsSet tells `--json`
  // alone, which is fine, from `--json -o table`, which is a conflict.
  const bool outputSet = hasOutput && command.IsSet("output");
  const bool json = declared(command, "json") && command.Bool("json");
  const bool compact = declared(command, "json-compact") && command.Bool("json-compact");

  std::string format;
  // Comes before the look at --output, so `--json --json-compact -o yaml` reports this error and
  // not the unknown format.
  if (json && compact) return platform::fail("--json and --json-compact are mutually exclusive");
  if (json) {
    // An explicit empty value counts as set, so `--json -o ""` is refused too, with nothing after
    // "--output" in the message.
    if (outputSet && output != "json") return platform::fail("--json conflicts with --output " + output);
    format = "json";
  } else if (compact) {
    if (outputSet && output != "json-compact") {
      return platform::fail("--json-compact conflicts with --output " + output);
    }
    format = "json-compact";
  } else {
    // Empty passes: it means `-o ""` or a command with no output flag. The comparison is
    // case-sensitive, so "Table" is refused.
    if (!output.empty() && output != "table" && !IsJSONFormat(output)) {
      return platform::fail("unsupported output format " + platform::text::quote(output));
    }
    format = output;
  }

  // The jq checks come last, so `--jq .x -o yaml` reports the format and not the expression.
  if (!declared(command, "jq") || !command.IsSet("jq")) return format;
  // A blank expression is refused whatever the format: `--jq ""` with the default table gets this
  // message, not the one about JSON output.
  if (platform::text::trimSpace(command.String("jq")).empty()) {
    return platform::fail("--jq expression is required");
  }
  if (IsJSONFormat(format)) return format;
  return platform::fail("--jq requires JSON output; use --json, --json-compact, or --output json");
}

platform::Result<> ValidateOutputFlags(Command& command) {
  // A tree that runs again (as in tests) must not render with an earlier run's expression.
  command.root().metadata.erase(kCompiledJQ);
  // Only the error matters here. Past this line a given --jq is known to be non-blank and the
  // format to be JSON.
  TRY(OutputFormat(command));
  if (!command.IsSet("jq")) return {};
  // The declared type matters: std::any stores exactly this shared_ptr type, and CompiledJQ casts
  // to the same one. If one changes alone, the cast yields null and the expression is silently not
  // found.
  std::shared_ptr<platform::jq::Program> program =
      TRY_WRAP("parse jq expression", platform::jq::Program::compile(command.String("jq")));
  command.root().metadata[kCompiledJQ] = std::move(program);
  return {};
}

std::shared_ptr<platform::jq::Program> CompiledJQ(const Command& command) {
  const auto& metadata = command.root().metadata;
  auto found = metadata.find(kCompiledJQ);
  if (found == metadata.end()) return nullptr;
  // The pointer form of any_cast gives null on a type mismatch, where the reference form would
  // throw.
  const auto* program = std::any_cast<std::shared_ptr<platform::jq::Program>>(&found->second);
  return program != nullptr ? *program : nullptr;
}

// Invalid or conflicting flags read as false here, and their error is dropped. ValidateOutputFlags
// is the one that reports it.
bool WantsJSONOutput(const Command& command) {
  auto format = OutputFormat(command);
  return format && IsJSONFormat(*format);
}

Pagination PaginationFromCommand(const Command& command) {
  // A declared flag brings its default, so page is 1 when not given but 0 when not declared.
  auto number = [&](std::string_view name) { return declared(command, name) ? command.Int(name) : 0; };
  return Pagination{
      .Page = number("page"),
      .PerPage = number("per-page"),
      .Limit = number("limit"),
      .PageInfo = declared(command, "page-info") && command.Bool("page-info"),
  };
}

platform::Result<std::unique_ptr<platform::io::Reader>> OpenInput(
    const std::string& path, platform::io::Reader& standardInput) {
  if (path.empty()) return platform::fail("file path is required");
  if (path == "-") return std::make_unique<BorrowedReader>(standardInput);
  // An open error goes to the caller as it came, so isNotExist still recognises a missing file.
  return TRY(platform::fs::File::open(path));
}

platform::Result<std::string> ReadInput(platform::io::Reader& input, std::string_view flag) {
  if (input.remainingSize()) return platform::io::readAll(input);
  auto read = platform::io::readAll(input, platform::io::kMaxUnsizedBytes);
  // Only the size error is reworded below; other read errors and the contents fall through to the
  // last return. The null branch keeps error() from being called on a successful result.
  if (const auto* tooLarge = read ? nullptr : read.error().as<platform::io::TooLarge>()) {
    // The old message completes the sentence: "--file must be a regular file to send " and "more
    // than 64 MiB". The payload is passed on so that callers can still test for TooLarge.
    return std::unexpected(platform::Error::withPayload(
        std::string(flag) + " must be a regular file to send " + read.error().message(), *tooLarge));
  }
  return read;
}

platform::Result<std::unique_ptr<platform::fs::OutFile>> OpenDownloadDestination(
    const std::string& path, std::ostream& standardOutput) {
  if (path.empty()) return platform::fail("output file path is required");
  if (path == "-") return platform::fs::OutFile::wrap(standardOutput);
  // A path in a directory that does not exist fails here, before the caller has written anything.
  return platform::fs::OutFile::create(path);
}

}  // namespace tarn::flags
