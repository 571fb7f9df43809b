/*
 * Checks the flag helpers by running a small command tree and looking at the parsed command from
 * inside its action. runProbe builds a fresh root and leaf for each call, so no parsed flag or
 * compiled jq program passes from one probe to the next; tests that need words parsed go through
 * it. The tests that open and read files call the helpers directly, and TempDir gives each of them
 * its own directory. Environment variables belong to the whole process, so EnvVar sets them for
 * one scope only.
 */
#include "internal/flags/flags.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "testsupport/assert_ok.hpp"
#include "testsupport/readers.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::flags {
namespace {

using platform::cli::Command;

// Runs `tarn probe <words>` on a root with the global flags and hands the running leaf
// to `inspect`; a parse error fails the test.
void runProbe(const std::vector<std::string>& words, const std::function<void(Command&)>& inspect,
              std::vector<platform::cli::Flag> leafFlags = {}) {
  // Owns the leaf and dies with this call, so `inspect` must not keep the Command reference it is
  // given.
  Command root;
  root.name = "tarn";
  root.flags = Global();
  auto leaf = std::make_unique<Command>();
  leaf->name = "probe";
  leaf->flags = std::move(leafFlags);
  // Shows that the action was reached. Without it, a run that never called `inspect` would pass
  // with nothing checked.
  bool ran = false;
  leaf->action = [&](Command& c) -> platform::Result<> {
    ran = true;
    inspect(c);
    return {};
  };
  root.add(std::move(leaf));
  std::ostringstream out, err;
  root.out = &out;
  root.err = &err;
  // Laid out like argv: the program name first, then the subcommand, then the words under test.
  std::vector<std::string> args = {"tarn", "probe"};
  args.insert(args.end(), words.begin(), words.end());
  auto result = platform::cli::Run(root, args, {});
  ASSERT_OK(result) << err.str();
  // A failed ASSERT returns from runProbe only, and the calling test goes on with its next
  // statement. The same holds for an ASSERT inside an `inspect` lambda.
  ASSERT_TRUE(ran);
}

struct FormatCase {
  std::vector<std::string> words;
  std::string format;  // expected when error is empty
  // When not empty, both OutputFormat and ValidateOutputFlags must fail with exactly this message.
  std::string error;
};

// Puts each row through OutputFormat, ValidateOutputFlags and WantsJSONOutput in one probe, so the
// three cannot drift apart. Rows with two mistakes fix the order of the checks: `--jq .x -o yaml`
// must report the format, and `--json --json-compact -o yaml` the exclusion. The `--json=false -o
// table` row shows that a flag given as false causes no conflict.
TEST(OutputFormat, DecidesFormatOrRefusesTheCombination) {
  const std::vector<FormatCase> cases = {
      {{}, "table", ""},
      {{"-o", "json-compact"}, "json-compact", ""},
      {{"--output=json"}, "json", ""},
      {{"--json"}, "json", ""},
      {{"--json-compact"}, "json-compact", ""},
      {{"--json-compact", "-o", "json-compact"}, "json-compact", ""},
      {{"--output", "json", "--json"}, "json", ""},
      {{"--json=false", "-o", "table"}, "table", ""},
      {{"-o", ""}, "", ""},
      {{"--json", "--json-compact"}, "", "--json and --json-compact are mutually exclusive"},
      {{"--json", "--json-compact", "-o", "yaml"}, "", "--json and --json-compact are mutually exclusive"},
      {{"--output", "table", "--json"}, "", "--json conflicts with --output table"},
      {{"--json", "-o", ""}, "", "--json conflicts with --output "},
      {{"--json-compact", "-o", "json"}, "", "--json-compact conflicts with --output json"},
      {{"--json-compact", "-o", "table"}, "", "--json-compact conflicts with --output table"},
      {{"-o", "yaml"}, "", "unsupported output format \"yaml\""},
      {{"-o", "Table"}, "", "unsupported output format \"Table\""},
      {{"--jq", ".name"}, "", "--jq requires JSON output; use --json, --json-compact, or --output json"},
      {{"--jq", ".name", "-o", "table"}, "",
       "--jq requires JSON output; use --json, --json-compact, or --output json"},
      {{"--jq", ".name", "--json"}, "json", ""},
      {{"-q", ".name", "-o", "json-compact"}, "json-compact", ""},
      {{"--jq", " \t", "--json"}, "", "--jq expression is required"},
      {{"--jq", ""}, "", "--jq expression is required"},
      {{"--jq", ".x", "-o", "yaml"}, "", "unsupported output format \"yaml\""},
  };
  for (const auto& c : cases) {
    // Adds the words of the row to failures reported from inside runProbe and the lambda, which
    // would otherwise not say which row they belong to.
    SCOPED_TRACE(::testing::PrintToString(c.words));
    runProbe(c.words, [&](Command& cmd) {
      auto format = OutputFormat(cmd);
      auto valid = ValidateOutputFlags(cmd);
      if (c.error.empty()) {
        ASSERT_OK(format);
        EXPECT_EQ(*format, c.format);
        EXPECT_TRUE(valid);
        EXPECT_EQ(WantsJSONOutput(cmd), c.format == "json" || c.format == "json-compact");
      } else {
        ASSERT_FALSE(format);
        EXPECT_EQ(format.error().message(), c.error);
        ASSERT_FALSE(valid);
        EXPECT_EQ(valid.error().message(), c.error);
        // A refused combination counts as not JSON, even where --json was among the words.
        EXPECT_FALSE(WantsJSONOutput(cmd));
      }
    });
  }
}

// runProbe puts no hook on its root, so each probe calls ValidateOutputFlags itself before asking
// for the program.
TEST(ValidateOutputFlags, CompilesTheJQExpressionOnceForRendering) {
  runProbe({"--json", "--jq", ".name"}, [](Command& cmd) {
    ASSERT_TRUE(ValidateOutputFlags(cmd));
    EXPECT_NE(CompiledJQ(cmd), nullptr);
  });
  runProbe({"--json"}, [](Command& cmd) {
    ASSERT_TRUE(ValidateOutputFlags(cmd));
    EXPECT_EQ(CompiledJQ(cmd), nullptr);
  });
  runProbe({"--json", "--jq", "bad((("}, [](Command& cmd) {
    auto valid = ValidateOutputFlags(cmd);
    ASSERT_FALSE(valid);
    EXPECT_THAT(valid.error().message(), ::testing::StartsWith("parse jq expression: "));
    // A failed compile must leave nothing behind for rendering to pick up.
    EXPECT_EQ(CompiledJQ(cmd), nullptr);
  });
  // The format is checked first: a table format with a bad expression reports the format.
  runProbe({"--jq", "bad((("}, [](Command& cmd) {
    auto valid = ValidateOutputFlags(cmd);
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().message(), "--jq requires JSON output; use --json, --json-compact, or --output json");
  });
}

// The command is never run and declares no flags, so each lookup in OutputFormat finds nothing.
// The format stays the empty string, which passes the check for unsupported names and is printed
// as a table.
TEST(OutputFormat, CommandWithoutOutputFlagsIsTable) {
  Command bare;
  bare.name = "bare";
  auto format = OutputFormat(bare);
  ASSERT_TRUE(format);
  EXPECT_EQ(*format, "");
}

// Sets a variable for the scope, restoring what it was.
class EnvVar {
 public:
  // The guard is built before the body runs, so it sees the old value before setenv replaces it.
  // The last argument, 1, makes setenv overwrite a variable that already exists.
  EnvVar(const char* name, const char* value) : guard_(name) { ::setenv(name, value, 1); }

 private:
  testsupport::EnvGuard guard_;
};

TEST(Global, EnvironmentSuppliesRepoUnlessTheFlagIsGiven) {
  EnvVar repo("TARNHOLD_REPO", "env/repo");
  runProbe({}, [](Command& c) {
    EXPECT_EQ(c.String("repo"), "env/repo");
    // A value from the environment counts as set, so IsSet does not prove that the flag was typed.
    EXPECT_TRUE(c.IsSet("repo"));
  });
  // The variable is still set in this probe, so the result shows that the flag wins over it.
  runProbe({"-R", "flag/repo"}, [](Command& c) { EXPECT_EQ(c.String("repo"), "flag/repo"); });
}

TEST(Global, LoginAndBaseURLReadTheirVariables) {
  EnvVar login("TARNHOLD_LOGIN", "work");
  EnvVar base("TARNHOLD_BASE_URL", "https://example.test/api");
  runProbe({}, [](Command& c) {
    EXPECT_EQ(c.String("login"), "work");
    EXPECT_EQ(c.String("base-url"), "https://example.test/api");
  });
  // TARNHOLD_LOGIN still says "work" here, and the short flag takes precedence.
  runProbe({"-l", "home"}, [](Command& c) { EXPECT_EQ(c.String("login"), "home"); });
}

// Hiding a flag does not stop it from being parsed: the value must still arrive.
TEST(Global, HiddenOwnerIsParsed) {
  runProbe({"--owner", "acme"}, [](Command& c) { EXPECT_EQ(c.String("owner"), "acme"); });
}

// Both the root's --jq and the leaf's --query claim -q, and the leaf must win. If jq were set
// instead, OutputFormat would refuse `-q is:open` for wanting JSON output.
TEST(Global, LeafFilterFlagShadowsGlobalJQShortName) {
  runProbe({"-q", "is:open"}, [](Command& c) {
    EXPECT_EQ(c.String("query"), "is:open");
    EXPECT_FALSE(c.IsSet("jq"));
  }, FilterFlags());
}

// Three probes tell three cases apart: flags declared but not given (1, 30, 0), flags given, and
// flags not declared. Page shows the difference best, as 1 is its default and 0 means that the
// command has no such flag.
TEST(PaginationFromCommand, ReadsDefaultsGivenValuesAndZeroWhenUndeclared) {
  runProbe({}, [](Command& c) {
    auto p = PaginationFromCommand(c);
    EXPECT_EQ(p.Page, 1);
    EXPECT_EQ(p.PerPage, 30);
    EXPECT_EQ(p.Limit, 0);
    EXPECT_FALSE(p.PageInfo);
  }, PaginationFlags());
  runProbe({"--page", "3", "--per-page", "100", "--limit", "45", "--page-info"}, [](Command& c) {
    auto p = PaginationFromCommand(c);
    EXPECT_EQ(p.Page, 3);
    EXPECT_EQ(p.PerPage, 100);
    EXPECT_EQ(p.Limit, 45);
    EXPECT_TRUE(p.PageInfo);
  }, PaginationFlags());
  runProbe({}, [](Command& c) {
    auto p = PaginationFromCommand(c);
    EXPECT_EQ(p.Page, 0);
    EXPECT_EQ(p.PerPage, 0);
    EXPECT_EQ(p.Limit, 0);
    EXPECT_FALSE(p.PageInfo);
  });
}

TEST(SharedFlags, EachCallMakesFreshFlags) {
  auto first = PaginationFlags();
  // Parse state lives inside the flag object. Were the list shared between calls, this mark would
  // show up in the next one.
  first[0].state.given = true;
  EXPECT_FALSE(PaginationFlags()[0].state.given);
  EXPECT_EQ(DryRun().name, "dry-run");
}

// GoogleTest makes a new fixture object for each test, so tests do not see each other's files.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array and not a pointer to a literal, because mkdtemp replaces the X
    // characters in place.
    char pattern[] = "/tmp/tarn-flags-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

using OpenInputTest = TempDir;

// The inner block destroys the reader before the rest is read. The wrapper buffers nothing, so
// reading 5 of the 11 bytes leaves exactly " world" in the input.
TEST_F(OpenInputTest, DashReadsGivenInputAndLeavesItOpen) {
  platform::io::StringReader input("hello world");
  {
    auto reader = OpenInput("-", input);
    ASSERT_TRUE(reader);
    char buf[5];
    auto n = (*reader)->read(buf, sizeof buf);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(buf, *n), "hello");
  }
  auto rest = platform::io::readAll(input);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, " world");
}

TEST_F(OpenInputTest, PathOpensTheFileAndReportsErrorsUnchanged) {
  platform::io::StringReader input("");
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before OpenInput reads it.
  std::ofstream(path("body.json")) << "{\"a\":1}";
  auto reader = OpenInput(path("body.json"), input);
  ASSERT_TRUE(reader);
  auto all = platform::io::readAll(**reader);
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, "{\"a\":1}");

  auto missing = OpenInput(path("missing.json"), input);
  ASSERT_FALSE(missing);
  // Tests the kind of error and not its text, which comes from the system.
  EXPECT_TRUE(platform::fs::isNotExist(missing.error())) << missing.error().message();

  auto empty = OpenInput("", input);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "file path is required");
}

// Only a source of unknown size is bounded: a regular file past the bound is read whole.
TEST_F(OpenInputTest, ReadInputBoundsOnlySourcesOfUnknownSize) {
  constexpr uint64_t bound = platform::io::kMaxUnsizedBytes;
  { std::ofstream created(path("big.bin")); }
  // Grows the empty file to one byte past the bound, filled with zeros, without building the
  // contents in memory first.
  std::filesystem::resize_file(path("big.bin"), bound + 1);
  platform::io::StringReader none("");
  auto file = OpenInput(path("big.bin"), none);
  ASSERT_TRUE(file);
  auto whole = ReadInput(**file, "--input");
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(whole->size(), bound + 1);

  // The bound is inclusive: exactly that many bytes from a source of unknown size are still
  // accepted.
  testsupport::UnsizedReader atBound(std::string(bound, 'x'));
  auto fits = ReadInput(atBound, "--input");
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->size(), bound);

  testsupport::UnsizedReader past(std::string(bound + 1, 'x'));
  // Uses another flag name than the reads above, to show that the message takes it from the
  // argument.
  auto refused = ReadInput(past, "--file");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "--file must be a regular file to send more than 64 MiB");
  // The reworded error must keep its payload, so callers need not match on the message.
  EXPECT_NE(refused.error().as<platform::io::TooLarge>(), nullptr);
}

using OpenDownloadDestinationTest = TempDir;

TEST_F(OpenDownloadDestinationTest, DashWritesGivenOutputAndLeavesItOpen) {
  std::ostringstream out;
  auto dest = OpenDownloadDestination("-", out);
  ASSERT_TRUE(dest);
  (*dest)->stream() << "log line\n";
  ASSERT_TRUE((*dest)->close());
  // Destroys the OutFile after it was closed. Neither step may end the given stream, so the later
  // line must still arrive.
  dest->reset();
  out << "after\n";
  EXPECT_EQ(out.str(), "log line\nafter\n");
}

TEST_F(OpenDownloadDestinationTest, ExistingFileIsReplaced) {
  std::ostringstream out;
  // The old text is longer on purpose: without truncation the file would end up as "new contents
  // that are longer".
  std::ofstream(path("log.txt")) << "old contents that are longer";
  auto dest = OpenDownloadDestination(path("log.txt"), out);
  ASSERT_TRUE(dest);
  (*dest)->stream() << "new";
  // Closed before the file is read back, so that no buffered output is missing.
  ASSERT_TRUE((*dest)->close());
  std::ifstream in(path("log.txt"));
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "new");
  EXPECT_EQ(out.str(), "");
}

TEST_F(OpenDownloadDestinationTest, EmptyPathAndUnwritablePathFail) {
  std::ostringstream out;
  auto empty = OpenDownloadDestination("", out);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "output file path is required");
  // Missing parent directories are not created, so this must fail. Only the failure is checked,
  // not its wording.
  auto nodir = OpenDownloadDestination(path("no/such/dir/file"), out);
  EXPECT_FALSE(nodir);
}

}  // namespace
}  // namespace tarn::flags
