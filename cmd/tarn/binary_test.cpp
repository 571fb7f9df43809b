// Runs the built program for what only a process shows: exit statuses and streams.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cmd/tarn/entry.hpp"
#include "internal/version/version.hpp"
#include "platform/process/process.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/spawn.hpp"
#include "testsupport/program.hpp"
#include "testsupport/standin/standin.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::entry {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using testsupport::Outcome;

class Binary : public ::testing::Test {
 protected:
  // The program in a fresh home (see TempHome), with no TARNHOLD_ variable.
  Outcome tarn(const std::vector<std::string>& words) { return testsupport::runTarn(words); }

  testsupport::TempHome home_;
  const std::string dir_ = home_.dir().string();
  testsupport::NoTarnholdEnv env_;
};

const std::string rootHelpStart = "Work with Tarnhold from the command line.\n\nUSAGE\n  tarn <command> <subcommand> [flags]\n";

TEST_F(Binary, HelpPathsExitZero) {
  const Outcome bare = tarn({});
  EXPECT_EQ(bare.status, 0);
  EXPECT_THAT(bare.out, StartsWith(rootHelpStart));
  EXPECT_THAT(bare.out, HasSubstr("\nCORE COMMANDS\n"));
  EXPECT_THAT(bare.out, HasSubstr("  help, h:"));
  EXPECT_EQ(bare.err, "");
  for (const auto& words : std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"h"}}) {
    SCOPED_TRACE(words[0]);
    const Outcome o = tarn(words);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, bare.out);
    EXPECT_EQ(o.err, "");
  }
}

#ifdef _WIN32
// The counterpart of the full device below: standard output into a pipe that nobody reads.
TEST_F(Binary, LostOutputIsAFailure) {
  const std::wstring errPath = (home_.dir() / "stderr").wstring();
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"completion", "bash"}, {"alias", "list"}, {"alias", "list", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    ASSERT_TRUE(::CreatePipe(&reader, &writer, &inherit, 0));
    ::CloseHandle(reader);  // before the start, so that every write fails
    HANDLE err = ::CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    std::wstring line = L"\"" + std::filesystem::path(TARN_BINARY).wstring() + L"\"";
    for (const auto& w : words) line += L" " + std::filesystem::path(w).wstring();  // plain words
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = writer;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    for (HANDLE h : {writer, err, in}) ::CloseHandle(h);
    ASSERT_TRUE(started) << ::GetLastError();
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(pi.hProcess, &status);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ(status, 1u);
    std::ifstream errIn(std::filesystem::path(errPath), std::ios::binary);
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(errIn), {}), HasSubstr("write"));
  }
}
#else
// Standard output on a full device. On Windows: the same test on a pipe nobody reads, above.
TEST_F(Binary, LostOutputIsAFailure) {
  const std::string errPath = dir_ + "/stderr";
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"completion", "bash"}, {"alias", "list"}, {"alias", "list", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const pid_t pid = testsupport::spawnProgram(
        TARN_BINARY, words, {{0, "/dev/null", O_RDONLY}, {1, "/dev/full"}, {2, errPath, O_WRONLY | O_CREAT | O_TRUNC}});
    ASSERT_NE(pid, -1) << TARN_BINARY;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1) << wstatus;
    std::ifstream in(errPath, std::ios::binary);
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(in), {}), HasSubstr("write"));
  }
}

// On Windows: RunsWithNoLibraryBesideIt (libcurl and libjq are linked in there) and
// NetworkLibrariesNotImportedAtStart.
TEST_F(Binary, LibrariesLoadedOnlyWhenUsed) {
  // libcurl and libjq are opened at the first request or filter, never at start-up.
  const Outcome o = tarn({"--version"});
  ASSERT_EQ(o.status, 0);
  // The loader lists what it loads and exits. Started without a shell: a path with a blank
  // would not start, and an empty list would pass.
  std::string needed;
  {
    testsupport::EnvGuard trace("LD_TRACE_LOADED_OBJECTS");
    ::setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
    needed = tarn({}).out;
  }
  ASSERT_THAT(needed, HasSubstr("libc.so"));
  EXPECT_THAT(needed, ::testing::Not(HasSubstr("libcurl")));
  EXPECT_THAT(needed, ::testing::Not(HasSubstr("libjq")));
}
#endif

#ifdef _WIN32
// tarn.exe is one file: copied alone into a directory, with nothing on PATH, it runs.
TEST_F(Binary, RunsWithNoLibraryBesideIt) {
  const auto alone = home_.dir() / "alone";
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(TARN_BINARY, alone / "tarn.exe");
  testsupport::EnvGuard path("PATH");
  ::setenv("PATH", (alone / "empty").string().c_str(), 1);
  std::ostringstream out, err;
  auto ran = platform::process::run((alone / "tarn.exe").string(), {"--version"}, out, err);
  ASSERT_OK(ran) << err.str();
  EXPECT_EQ(out.str(), version::Format(version::Build()) + "\n");
}
#endif

#ifdef _WIN32
// The DLLs that the loader resolves at every start: the names in the program's import table
// (delay-loaded DLLs are not among them). Empty when the file is no PE image as expected.
std::vector<std::string> importedAtStart(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string image(std::istreambuf_iterator<char>(in), {});
  auto read = [&](size_t offset, auto& value) {
    if (offset > image.size() || image.size() - offset < sizeof value) return false;
    std::memcpy(&value, image.data() + offset, sizeof value);
    return true;
  };
  IMAGE_DOS_HEADER dos;
  IMAGE_NT_HEADERS64 nt;
  if (!read(0, dos) || !read(static_cast<size_t>(dos.e_lfanew), nt)) return {};
  const size_t sections = static_cast<size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                          nt.FileHeader.SizeOfOptionalHeader;
  auto fileOffset = [&](DWORD rva) -> size_t {
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER s;
      if (!read(sections + i * sizeof s, s)) break;
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData)) {
        return s.PointerToRawData + (rva - s.VirtualAddress);
      }
    }
    return image.size();
  };
  std::vector<std::string> names;
  size_t at = fileOffset(nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
  for (IMAGE_IMPORT_DESCRIPTOR d; read(at, d) && d.Name != 0; at += sizeof d) {
    const size_t name = fileOffset(d.Name);
    if (name >= image.size()) break;
    std::string n = image.c_str() + name;
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(n);
  }
  return names;
}

// The counterpart of LibrariesLoadedOnlyWhenUsed: the network DLLs and jq's shlwapi are
// delay-imported, loaded at the first request or filter (GitGetsEachArgumentWhole sends one).
TEST_F(Binary, NetworkLibrariesNotImportedAtStart) {
  const auto names = importedAtStart(TARN_BINARY);
  EXPECT_THAT(names, ::testing::Contains("kernel32.dll"));
  for (const char* dll : {"ws2_32.dll", "crypt32.dll", "bcrypt.dll", "advapi32.dll", "shlwapi.dll"}) {
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(dll)));
  }
}
#endif

TEST_F(Binary, UnknownHelpTopicExitsThree) {
  const Outcome o = tarn({"help", "nosuch"});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, ::testing::Not(HasSubstr("Error:")));
}

TEST_F(Binary, UnknownCommandBlockAndJSONError) {
  const Outcome text = tarn({"isue"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_THAT(text.err, StartsWith("unknown command \"isue\" for \"tarn\"\n"));
  EXPECT_THAT(text.err, HasSubstr("\nUsage:  tarn <command> <subcommand> [flags]\n"));

  const Outcome json = tarn({"--json", "isue"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(json.err,
            "{\n  \"error\": \"unknown command \\\"isue\\\" for \\\"tarn\\\"\",\n"
            "  \"kind\": \"validation\",\n  \"command\": \"tarn\"\n}\n");
}

TEST_F(Binary, VersionAndCompletion) {
  const Outcome version = tarn({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, version::Format(version::Build()) + "\n");

  const Outcome script = tarn({"completion", "bash"});
  EXPECT_EQ(script.status, 0);
  EXPECT_THAT(script.out, HasSubstr("tarn"));
  EXPECT_EQ(script.err, "");

  const Outcome help = tarn({"completion", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("\nUSAGE\n  tarn completion [flags] <shell>\n"));
}

// The program prints the scripts laid out when it was built; they and its answers to other
// shells' names must be what the tree writes at run time.
TEST_F(Binary, CompletionAsTheTreeWritesIt) {
  std::vector<std::vector<std::string>> cases = {{"completion", "tcsh"}, {"completion"}, {"completion", "bash", "zsh"}};
  for (std::string_view shell : platform::cli::completionShells) cases.push_back({"completion", std::string(shell)});
  for (const auto& words : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    app::Application application = app::New();
    std::ostringstream out, err;
    application.root->out = &out;
    std::vector<std::string> args = {"tarn"};
    args.insert(args.end(), words.begin(), words.end());
    const int status = runApplication(application, args, &err);
    const Outcome got = tarn(words);
    EXPECT_EQ(got.status, status);
    EXPECT_EQ(got.out, out.str());
    EXPECT_EQ(got.err, err.str());
  }
}

TEST_F(Binary, OutputFlagsCheckedBeforeAnAction) {
  const Outcome json = tarn({"--json", "--json-compact", "completion", "bash"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(json.err,
            "{\n  \"error\": \"--json and --json-compact are mutually exclusive\",\n"
            "  \"kind\": \"validation\",\n  \"command\": \"completion\"\n}\n");

  const Outcome text = tarn({"-o", "yaml", "completion", "bash"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "Error: unsupported output format \"yaml\"\n");
}

// git gets each argument whole: quotes, blanks and backslashes arrive as they were typed.
TEST_F(Binary, GitGetsEachArgumentWhole) {
  testsupport::FakeService server;
  server.otherwise({200, R"({"name":"tools","clone_url":"https://git.example/acme/tools.git"})"});
  testsupport::StandIn git("git");
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  std::vector<std::vector<std::string>> want;
  for (const std::string dir : {"my \"tools\" here", "C:\\dir with blank\\", "back\\\\\"slash\\"}) {
    SCOPED_TRACE(dir);
    const Outcome o = tarn({"repo", "clone", "acme/tools", dir, "--base-url", server.url()});
    EXPECT_EQ(o.status, 0) << o.err;
    want.push_back({"clone", "--", "https://git.example/acme/tools.git", dir});
  }
  EXPECT_EQ(git.calls(), want);
}

TEST_F(Binary, BadCommandLineEndsWithOneErrorLine) {
  for (const auto& words : std::vector<std::vector<std::string>>{{"--nosuch"}, {"--repo"}, {"--json=maybe"}}) {
    SCOPED_TRACE(words[0]);
    const Outcome o = tarn(words);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const size_t last = o.err.rfind("\nError: ");
    ASSERT_NE(last, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("Error: "), last + 1) << o.err;
  }
}

struct ThrownCase {
  const char* thrown;  // TARN_TEST_THROW
  std::vector<std::string> words;
  std::string err;  // of the tests' own program
};

// Runs that start no program and send no request, so that tarn may run them whole.
const ThrownCase thrownCases[] = {
    {"boom", {"--version"}, "Error: boom\n"},
    {"bad_alloc", {"whoami"}, "Error: out of memory\n"},
    {"bad_alloc", {"--json-errors", "whoami"}, "{\n  \"error\": \"out of memory\",\n  \"kind\": \"validation\"\n}\n"},
    {"index out of range", {"config", "list"}, "Error: index out of range\n"},
};

// An exception that escapes a run ends it as its one error, never as an abort. The switch
// that throws is in the tests' own program only (tarn_throwing).
TEST_F(Binary, EscapingExceptionIsTheRunsError) {
  testsupport::EnvGuard thrown("TARN_TEST_THROW");
  for (const auto& c : thrownCases) {
    SCOPED_TRACE(::testing::PrintToString(c.words) + " " + c.thrown);
    ::setenv("TARN_TEST_THROW", c.thrown, 1);
    const Outcome o = testsupport::runProgram(TARN_THROWING_BINARY, c.words);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
}

// tarn itself, built with tests or without, has no such switch: each run is the one it is
// without the variable.
TEST_F(Binary, TarnHasNoThrowSwitch) {
  testsupport::EnvGuard thrown("TARN_TEST_THROW");
  for (const auto& c : thrownCases) {
    SCOPED_TRACE(::testing::PrintToString(c.words) + " " + c.thrown);
    ::unsetenv("TARN_TEST_THROW");
    const Outcome plain = tarn(c.words);
    ::setenv("TARN_TEST_THROW", c.thrown, 1);
    const Outcome o = tarn(c.words);
    EXPECT_EQ(o.status, plain.status);
    EXPECT_EQ(o.out, plain.out);
    EXPECT_EQ(o.err, plain.err);
    EXPECT_NE(o.err, c.err);
  }
}

struct DeepFilter {
  std::string filter;
  std::string out;
};

// Values a filter builds 200,000 and 1,000,000 levels deep, printed whole, measured and compared
// with themselves: libjq frees, measures and compares a value with a call per level.
std::vector<DeepFilter> deepFilters() {
  struct Shape {
    std::string start, open, inner, close;
  };
  std::vector<DeepFilter> filters;
  for (const int levels : {200000, 1000000}) {
    for (const Shape& s : {Shape{"0; {a:.}", "{\"a\":", "0", "}"}, Shape{"null; [.]", "[", "null", "]"}}) {
      const std::string value = "reduce range(" + std::to_string(levels) + ") as $x (" + s.start + ")";
      std::string whole;
      for (int i = 0; i < levels; ++i) whole += s.open;
      whole += s.inner;
      for (int i = 0; i < levels; ++i) whole += s.close;
      whole += '\n';
      filters.push_back({value, std::move(whole)});
      filters.push_back({value + " | length", "1\n"});
      filters.push_back({value + " | contains(.)", "true\n"});
    }
  }
  return filters;
}

// However deep a filter's value, the run prints it whole, on both systems alike.
TEST_F(Binary, DeepFilterValuesPrintWhole) {
#ifdef TARN_SANITIZED
  GTEST_SKIP() << "a million levels take a sanitizer build some 900 MB and 10 s each";
#endif
  for (const DeepFilter& f : deepFilters()) {
    SCOPED_TRACE(f.filter);
    const Outcome o = tarn({"config", "list", "--json-compact", "--jq", f.filter});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out == f.out) << o.out.size() << " bytes, " << f.out.size() << " wanted";
    EXPECT_EQ(o.err, "");
  }
}

#if !defined(_WIN32) && !defined(TARN_SANITIZED)
// Under a memory limit the same values print whole where they fit and end the run with the
// out-of-memory report where they do not, whether the heap or the stack ran out first; never
// with a signal.
TEST_F(Binary, DeepFilterValuesUnderAMemoryLimitPrintWholeOrReportOutOfMemory) {
  const std::string report =
      "{\n  \"error\": \"out of memory\",\n  \"kind\": \"validation\",\n  \"command\": \"config list\"\n}\n";
  struct Run {
    rlim_t mib = 0;
    testsupport::Measured ended;
    std::string out;
    std::string err;
  };
  int whole = 0;
  int reported = 0;
  for (const DeepFilter& f : deepFilters()) {
    // The limits side by side, each run on a thread of its own.
    std::vector<Run> runs;
    for (rlim_t mib = 40; mib <= 120; mib += 16) runs.push_back({.mib = mib});
    std::vector<std::thread> threads;
    for (Run& r : runs) {
      threads.emplace_back([&f, &r, errPath = dir_ + "/err-" + std::to_string(r.mib)] {
        r.ended = testsupport::runMeasured(
            TARN_BINARY, {"config", "list", "--json-compact", "--jq", f.filter},
            {.streams = {{2, errPath, O_WRONLY | O_CREAT | O_TRUNC}},
             .output = [&](std::string_view piece) { r.out += piece; },
             .addressSpace = r.mib << 20});
        std::ifstream in(errPath, std::ios::binary);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
      });
    }
    for (std::thread& t : threads) t.join();
    for (const Run& r : runs) {
      SCOPED_TRACE(f.filter + " in " + std::to_string(r.mib) + " MiB");
      if (r.ended.status == 0) {
        ++whole;
        EXPECT_TRUE(r.out == f.out) << r.out.size() << " bytes, " << f.out.size() << " wanted";
        EXPECT_EQ(r.err, "");
      } else {
        ++reported;
        EXPECT_EQ(r.ended.status, 1);
        EXPECT_EQ(r.err, report);
      }
    }
  }
  // Both ends are met: the limits are neither all too tight nor all loose enough.
  EXPECT_GT(whole, 0);
  EXPECT_GT(reported, 0);
}
#endif

#ifndef _WIN32  // FIFOs and devices; the Windows build's file tests show its refusal by handle type
// The configuration is read at every start: a FIFO or a device named by --config ends the run
// at once with its error, and the null device is an empty configuration.
TEST_F(Binary, ConfigurationThatIsNoFileIsRefusedAtOnce) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Should a run wait on the FIFO after all, a writer that comes and goes after a while ends
  // each wait with an empty read: the test then fails instead of hanging.
  std::atomic<bool> done = false;
  std::thread unblocker([&] {
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (std::chrono::steady_clock::now() < patience) continue;
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  });
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--config", fifo, "whoami"}, 1, "Error: read config: \"" + fifo + "\" is not a regular file\n"},
      {{"--config", "/dev/zero", "whoami"}, 1, "Error: read config: \"/dev/zero\" is not a regular file\n"},
      {{"--json-errors", "--config=/dev/urandom", "whoami"}, 1,
       "{\n  \"error\": \"read config: \\\"/dev/urandom\\\" is not a regular file\",\n  \"kind\": \"validation\"\n}\n"},
      {{"--config", "/dev/null", "--version"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const Outcome o = tarn(c.words);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
  }
  done = true;
  unblocker.join();
}

// `--config /dev/null` keeps a script's logins out of the user's file: a login added there is
// refused, and the device stays a device, with no lock or temporary file beside it. A node of
// the test's own stands for /dev/null. (On Windows, NUL: the configuration module's tests.)
TEST_F(Binary, LoginIsNeverSavedOverTheNullDevice) {
  const std::string node = dir_ + "/null";
  if (const std::string noDevice = testsupport::makeNullDevice(node); !noDevice.empty()) GTEST_SKIP() << noDevice;
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  struct stat was{}, is{};
  ASSERT_EQ(::stat(node.c_str(), &was), 0);
  const Outcome o = tarn({"--config", node, "auth", "login", "add", "w", "--base-url", "https://t.example",
                          "--token", "TOK"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Error: write config: \"" + node + "\" is not a regular file\n");
  ASSERT_EQ(::stat(node.c_str(), &is), 0);
  EXPECT_TRUE(S_ISCHR(is.st_mode));
  EXPECT_EQ(is.st_mode, was.st_mode);  // type and permissions
  EXPECT_EQ(is.st_rdev, was.st_rdev);
  EXPECT_EQ(listing(), before);
}
#endif

}  // namespace
}  // namespace tarn::entry
