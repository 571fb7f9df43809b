// The built tarn.exe under Windows (wine here): the checks of binary_test.cpp that depend on
// the system — the configuration under %AppData%, bytes through pipes, the console program's
// argument quoting when it starts git, a large answer streamed in flat memory.
#ifdef _WIN32

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <httplib.h>

#include "internal/version/version.hpp"
#include "platform/fs/fs.hpp"
#include "platform/json/writer.hpp"
#include "platform/wide.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/program.hpp"
#include "testsupport/test_home.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using testsupport::Outcome;

// Runs tarn.exe with the test's environment.
Outcome tarn(const std::vector<std::string>& args) { return testsupport::runTarn(args); }

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowsBinary : public ::testing::Test {
 protected:
  // %AppData% of the run: the configuration must land in its tarn folder.
  std::filesystem::path configFile() const { return home_.dir() / ".config" / "tarn" / "config.json"; }

  testsupport::TempHome home_;
  testsupport::NoTarnholdEnv env_;
  testsupport::EnvGuard path_{"PATH"}, log_{"TARN_STANDIN_LOG"};
};

TEST_F(WindowsBinary, VersionHelpCompletionAndSuggestions) {
  Outcome v = tarn({"--version"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out, tarn::version::Format(tarn::version::Build()) + "\n");
  EXPECT_EQ(v.out.find('\r'), std::string::npos) << "standard output is binary";

  Outcome h = tarn({"--help"});
  EXPECT_EQ(h.status, 0) << h.err;
  EXPECT_THAT(h.out, HasSubstr("USAGE\n  tarn <command> <subcommand> [flags]\n"));

  Outcome pwsh = tarn({"completion", "pwsh"});
  EXPECT_EQ(pwsh.status, 0) << pwsh.err;
  EXPECT_THAT(pwsh.out, HasSubstr("Register-ArgumentCompleter"));

  Outcome unknown = tarn({"isue", "list"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_THAT(unknown.err, HasSubstr("unknown command \"isue\" for \"tarn\"\n\nDid you mean this?\n  issue\n"));
}

TEST_F(WindowsBinary, LoginAddWritesTheConfigurationUnderAppData) {
  ASSERT_FALSE(std::filesystem::exists(configFile()));
  Outcome add = tarn({"auth", "login", "add", "work", "--token", "s3cret", "--base-url", "https://work.example/api"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_THAT(add.out + add.err, ::testing::Not(HasSubstr("s3cret")));
  const auto saved = nlohmann::json::parse(slurp(configFile()));
  EXPECT_EQ(saved["logins"][0]["name"], "work");
  EXPECT_EQ(saved["logins"][0]["token"], "s3cret");
  Outcome status = tarn({"auth", "status", "--json-compact"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("\"config_path\":" + platform::json::quote(configFile().string())));
}

TEST_F(WindowsBinary, ApiPagesOnOneConnectionAndKeepsBytes) {
  testsupport::FakeService api;
  const std::string next = "<" + api.baseURL() + "/items?page=2>; rel=\"next\"";
  api.answer("GET /api/v1/items", 200, "[1,2]", {{"Link", next}});
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  ::setenv("TARNHOLD_BASE_URL", api.baseURL().c_str(), 1);
  // The second page is the same path with page=2: the fake answers both from one entry and
  // only the first carries the link, so paging stops at a repeat; both ride one connection.
  Outcome paged = tarn({"api", "--paginate", "/items"});
  EXPECT_EQ(paged.status, 0) << paged.err;
  EXPECT_EQ(api.connections(), 1);
  EXPECT_GE(api.requests().size(), 2u);

  // "\n", "\r\n", NUL and 0x1A reach the pipe as they were sent.
  const std::string raw("a\nb\r\nc\0d\x1a" "e\n", 11);
  api.answer("GET /api/v1/raw", 200, raw, {{"Content-Type", "application/octet-stream"}});
  Outcome bytes = tarn({"api", "/raw"});
  EXPECT_EQ(bytes.status, 0) << bytes.err;
  EXPECT_EQ(bytes.out, raw);
}

// A counting sink for the child's standard output, read on our side of the pipe.
HANDLE startWithPipe(const std::wstring& commandLine, HANDLE* readEnd) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &sa, 1 << 20)) return nullptr;
  ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = w;
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring line = commandLine;
  BOOL ok = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                             nullptr, &si, &pi);
  ::CloseHandle(w);
  if (!ok) {
    ::CloseHandle(r);
    return nullptr;
  }
  ::CloseHandle(pi.hThread);
  *readEnd = r;
  return pi.hProcess;
}

TEST_F(WindowsBinary, GibibyteAnswerStreamsIntoAPipeInFlatMemory) {
  constexpr uint64_t kSize = uint64_t{1} << 30;
  static const std::string chunk(1 << 20, 'x');
  testsupport::FakeService server;
  server.answer("GET /api/v1/big", {.provide = [](httplib::Response& res) {
    res.set_content_provider(kSize, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
      const size_t n = std::min<size_t>(length, chunk.size() - offset % chunk.size());
      return sink.write(chunk.data(), n);
    });
  }});
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  ::setenv("TARNHOLD_BASE_URL", server.baseURL().c_str(), 1);

  HANDLE out = nullptr;
  HANDLE child = startWithPipe(L"\"" + platform::win::widen(TARN_BINARY) + L"\" api /big", &out);
  ASSERT_NE(child, nullptr) << ::GetLastError();
  uint64_t received = 0;
  bool allX = true;
  std::vector<char> buf(1 << 20);
  DWORD n = 0;
  // Read while the child runs: an ended process may have no figures left to give.
  SIZE_T peak = 0;
  uint64_t nextLook = 0;
  while (::ReadFile(out, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n > 0) {
    received += n;
    allX = allX && std::memchr(buf.data(), 0, n) == nullptr && buf[0] == 'x' && buf[n - 1] == 'x';
    if (received >= nextLook) {
      PROCESS_MEMORY_COUNTERS mem{};
      mem.cb = sizeof mem;
      if (::K32GetProcessMemoryInfo(child, &mem, sizeof mem)) peak = std::max(peak, mem.PeakPagefileUsage);
      nextLook = received + (32u << 20);
    }
  }
  ::CloseHandle(out);
  ASSERT_EQ(::WaitForSingleObject(child, INFINITE), WAIT_OBJECT_0);
  DWORD status = 1;
  ::GetExitCodeProcess(child, &status);
  ::CloseHandle(child);

  EXPECT_EQ(status, 0u);
  EXPECT_EQ(received, kSize);
  EXPECT_TRUE(allX);
  // Flat: what the program holds does not grow with the answer (1 GiB here).
  EXPECT_GT(peak, 0u) << "no memory figures for the child";
  EXPECT_LT(peak, SIZE_T{64} << 20) << "peak private bytes";
  RecordProperty("peak_private_bytes", std::to_string(peak));
}

TEST_F(WindowsBinary, GitReceivesEachArgumentWhole) {
  testsupport::FakeService api;
  api.answer("GET /api/v1/repos/o/r", 200,
             R"({"id":1,"name":"r","full_name":"o/r","clone_url":"https://git.example/o/r.git"})");
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  ::setenv("TARNHOLD_BASE_URL", api.baseURL().c_str(), 1);
  const std::string standin = std::filesystem::path(TARN_STANDIN_GIT).parent_path().string();
  const std::string path = platform::fs::lookupEnv("PATH").value_or("");
  ::setenv("PATH", (standin + ";" + path).c_str(), 1);
  const std::string log = (home_.dir() / "git.log").string();
  ::setenv("TARN_STANDIN_LOG", log.c_str(), 1);

  // Quotes, blanks, backslashes (before a quote and at the end) and a leading "-": one
  // argument each, as the C runtime of the child reads its command line.
  const std::string dir = R"(-say "hi" \\"there\" C:\a b\)";
  Outcome clone = tarn({"repo", "clone", "o/r", "--", dir});
  ASSERT_EQ(clone.status, 0) << clone.err;
  std::string want;
  for (const std::string& a : {std::string("clone"), std::string("--"), std::string("https://git.example/o/r.git"), dir}) {
    want += a + '\0';
  }
  EXPECT_EQ(slurp(log), want + '\n');
}

}  // namespace

#endif  // _WIN32
