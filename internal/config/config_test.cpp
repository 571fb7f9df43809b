#include "internal/config/config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::config {
namespace {

namespace stdfs = std::filesystem;

std::string slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const stdfs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// The sorted names in a directory, so a leftover temporary file shows.
std::string entries(const stdfs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

#ifndef _WIN32
// No POSIX modes on Windows, where the per-user profile protects the file; there the tests
// that set or check modes check the rest of what they show.
unsigned modeOf(const stdfs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}
#endif

using testsupport::EnvGuard;

class ConfigFileTest : public ::testing::Test {
 protected:
  testsupport::TempHome home;
  stdfs::path dir = home.dir();
};

Login login(std::string name, std::string base, std::string token, bool isDefault = false) {
  return Login{std::move(name), std::move(base), std::move(token), isDefault};
}

TEST_F(ConfigFileTest, LoadTreatsMissingAndZeroByteFilesAsEmpty) {
  auto missing = Load((dir / "nope" / "config.json").string());
  ASSERT_OK(missing);
  EXPECT_FALSE(missing->Logins);

  spit(dir / "empty.json", "");
  auto empty = Load((dir / "empty.json").string());
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->DefaultLogin.empty());
}

TEST_F(ConfigFileTest, LoadRejectsDamagedFiles) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"blanks only", "  \n"},
      {"newline only", "\n"},
      {"truncated", "{\"logins\": ["},
      {"trailing text", "{} x"},
      {"wrong type", "{\"logins\": \"work\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spit(dir / "config.json", c.content);
    auto got = Load((dir / "config.json").string());
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message().starts_with("parse config: ")) << got.error().message();
    EXPECT_EQ(slurp(dir / "config.json"), c.content);
  }
}

TEST_F(ConfigFileTest, LoadReportsOtherReadFailures) {
  stdfs::create_directory(dir / "config.json");
  auto got = Load((dir / "config.json").string());
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("read config: ")) << got.error().message();
}

// The file is read at every start: what is no regular file is refused at once, never waited
// on or read without end, and a file over 16 MiB is not read at all.
TEST_F(ConfigFileTest, LoadReadsOnlyARegularFileOfBoundedSize) {
  const std::string padded = "{\"aliases\":{\"co\":\"pr checkout\"}}";
  spit(dir / "full.json", padded + std::string((16 << 20) - padded.size(), ' '));
  spit(dir / "over.json", padded + std::string((16 << 20) - padded.size() + 1, ' '));
  stdfs::create_directory(dir / "folder");
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  stdfs::create_symlink(dir / "full.json", dir / "link.json");
#endif
  struct Case {
    std::string path;
    std::string error;  // "" when it loads
    bool aliased = false;
  };
  const auto notRegular = [](const stdfs::path& p) {
    return "read config: " + platform::text::quote(p.string()) + " is not a regular file";
  };
  const std::vector<Case> cases = {
      {(dir / "full.json").string(), "", true},
      {(dir / "over.json").string(),
       "read config: " + platform::text::quote((dir / "over.json").string()) + " is larger than 16 MiB"},
      {(dir / "folder").string(), notRegular(dir / "folder")},
#ifdef _WIN32
      {"NUL", ""},
#else
      {"/dev/null", ""},
      {(dir / "link.json").string(), "", true},
      {(dir / "fifo").string(), notRegular(dir / "fifo")},
      {"/dev/zero", notRegular("/dev/zero")},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = Load(c.path);
    if (c.error.empty()) {
      ASSERT_OK(got);
      EXPECT_EQ(got->GetAlias("co").has_value(), c.aliased);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST_F(ConfigFileTest, LoadIgnoresUnknownKeys) {
  spit(dir / "config.json",
       R"({"default_login":"work","theme":"dark","logins":[{"name":"work","base_url":"https://x","token":"t","default":true,"extra":1}],"aliases":{"co":"pr checkout"}})");
  auto cfg = Load((dir / "config.json").string());
  ASSERT_OK(cfg);
  EXPECT_EQ(cfg->DefaultLogin, "work");
  ASSERT_TRUE(cfg->Logins);
  ASSERT_EQ(cfg->Logins->size(), 1u);
  EXPECT_EQ((*cfg->Logins)[0].Token, "t");
  EXPECT_TRUE((*cfg->Logins)[0].Default);
  EXPECT_EQ(cfg->GetAlias("co"), "pr checkout");
}

TEST_F(ConfigFileTest, SaveWritesTheFileFormat) {
  Config cfg;
  ASSERT_TRUE(cfg.UpsertLogin(login("work", "https://api.example.com/", "t<1>")));
  ASSERT_TRUE(cfg.UpsertLogin(login("home", "https://home.example.com", "t2")));
  // A login read from a hand-edited file may lack a token; it is written without one.
  cfg.Logins->push_back(login("bare", "https://bare", ""));
  ASSERT_TRUE(cfg.SetAlias("zz", "issue list & more"));
  ASSERT_TRUE(cfg.SetAlias("co", "pr checkout"));
  auto path = (dir / "config.json").string();
  ASSERT_TRUE(Save(path, cfg));
  EXPECT_EQ(slurp(path), R"({
  "default_login": "work",
  "logins": [
    {
      "name": "work",
      "base_url": "https://api.example.com",
      "token": "t\u003c1\u003e",
      "default": true
    },
    {
      "name": "home",
      "base_url": "https://home.example.com",
      "token": "t2"
    },
    {
      "name": "bare",
      "base_url": "https://bare"
    }
  ],
  "aliases": {
    "co": "pr checkout",
    "zz": "issue list \u0026 more"
  }
}
)");
  auto back = Load(path);
  ASSERT_OK(back);
  EXPECT_EQ(back->Logins->size(), 3u);
  EXPECT_EQ((*back->Logins)[0].Token, "t<1>");
}

TEST_F(ConfigFileTest, SaveOfEmptyConfigIsEmptyObject) {
  auto path = (dir / "config.json").string();
  ASSERT_TRUE(Save(path, Config{}));
  EXPECT_EQ(slurp(path), "{}\n");
}

TEST_F(ConfigFileTest, SaveCreatesPrivateDirectoryAndFile) {
  auto path = dir / "a" / "b" / "config.json";
  ASSERT_TRUE(Save(path.string(), Config{}));
  EXPECT_EQ(slurp(path), "{}\n");
#ifndef _WIN32  // on Windows: no modes (see modeOf)
  EXPECT_EQ(modeOf(dir / "a"), 0700u);
  EXPECT_EQ(modeOf(dir / "a" / "b"), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
#endif
}

TEST_F(ConfigFileTest, SaveKeepsModeOfExistingFileAndDirectory) {
  stdfs::create_directory(dir / "conf");
  auto path = dir / "conf" / "config.json";
  spit(path, "{}\n");
#ifndef _WIN32  // on Windows: the same save without modes (see modeOf)
  ::chmod((dir / "conf").c_str(), 0755);
  ::chmod(path.c_str(), 0640);
#endif
  Config cfg;
  ASSERT_TRUE(cfg.SetAlias("co", "pr checkout"));
  ASSERT_TRUE(Save(path.string(), cfg));
#ifndef _WIN32
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir / "conf"), 0755u);
#endif
  EXPECT_NE(slurp(path).find("pr checkout"), std::string::npos);
  EXPECT_EQ(entries(dir / "conf"), "config.json");
}

#ifndef _WIN32  // on Windows: none, the files have no modes (see modeOf)
// Whatever mode the file was given, each way of saving it leaves its tokens to the owner alone.
TEST_F(ConfigFileTest, EverySaveLeavesTheFileToItsOwner) {
  const auto path = dir / "config.json";
  const std::vector<std::pair<std::string, std::function<platform::Result<>()>>> saves = {
      {"Save", [&]() -> platform::Result<> { return Save(path.string(), Config{}); }},
      {"Update", [&]() -> platform::Result<> {
         TRY(Update(path.string(), [](Config& cfg) { return cfg.SetAlias("co", "pr checkout"); }));
         return {};
       }},
  };
  for (const auto& [name, save] : saves) {
    for (const unsigned mode : {0644u, 0666u, 0400u}) {
      SCOPED_TRACE(name + " over mode " + std::to_string(mode));
      spit(path, "{}\n");
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
      auto saved = save();
      ASSERT_OK(saved);
      EXPECT_EQ(modeOf(path), 0600u);
    }
  }
}

// On Windows: none. The C++ library of the cross build cannot make a symbolic link (it
// reports ENOSYS), and Windows grants the right to make one to few users.
TEST_F(ConfigFileTest, SaveReplacesTheTargetOfASymbolicLink) {
  stdfs::create_directory(dir / "dotfiles");
  struct Case {
    const char* name;
    stdfs::path linkTarget;  // as written in the link
  } cases[] = {
      {"absolute", dir / "dotfiles" / "abs.json"},
      {"relative to the link", "dotfiles/rel.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto real = c.linkTarget.is_absolute() ? c.linkTarget : dir / c.linkTarget;
    auto link = dir / "config.json";
    stdfs::remove(link);
    spit(real, "{}\n");
    ::chmod(real.c_str(), 0640);
    stdfs::create_symlink(c.linkTarget, link);
    Config cfg;
    ASSERT_TRUE(cfg.SetAlias("co", "pr checkout"));
    ASSERT_TRUE(Save(link.string(), cfg));
    EXPECT_TRUE(stdfs::is_symlink(link));
    EXPECT_NE(slurp(real).find("pr checkout"), std::string::npos);
    EXPECT_EQ(modeOf(real), 0600u);
  }
  // Nothing but the files themselves is left in either directory.
  EXPECT_EQ(entries(dir / "dotfiles"), "abs.json rel.json");
}
#endif

TEST_F(ConfigFileTest, UpdateChangesWhatIsOnDiskUnderTheLock) {
  auto path = (dir / "config.json").string();
  Config first;
  ASSERT_TRUE(first.UpsertLogin(login("a", "https://a", "t")));
  ASSERT_TRUE(Save(path, first));
  // Another run's change, saved after this run started: the update builds on it.
  auto saved = Update(path, [](Config& cfg) { return cfg.UpsertLogin(login("b", "https://b", "t")); });
  ASSERT_OK(saved);
  auto back = Load(path);
  ASSERT_OK(back);
  ASSERT_TRUE(back->Logins);
  EXPECT_EQ(back->Logins->size(), 2u);
  EXPECT_EQ(saved->Logins->size(), 2u);
  EXPECT_EQ(entries(dir), "config.json config.json.lock");
  EXPECT_EQ(slurp(dir / "config.json.lock"), "");

  // A refused change writes nothing, and where there was no directory, makes none.
  auto nowhere = Update((dir / "new" / "config.json").string(), [](Config& cfg) { return cfg.SetDefault("x"); });
  ASSERT_FALSE(nowhere);
  EXPECT_FALSE(stdfs::exists(dir / "new"));
  const std::string before = slurp(path);
  auto refused = Update(path, [](Config& cfg) { return cfg.SetDefault("nobody"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "login \"nobody\" not found");
  EXPECT_EQ(slurp(path), before);
}

TEST_F(ConfigFileTest, UpdateWaitsForTheLockThenGivesUp) {
  auto path = (dir / "config.json").string();
  ASSERT_TRUE(Save(path, Config{}));
  {
    auto held = platform::fs::FileLock::acquire(path + ".lock", std::chrono::milliseconds(0));
    ASSERT_OK(held);
    auto locked = Update(path, [](Config& cfg) { return cfg.SetAlias("co", "pr checkout"); },
                         std::chrono::milliseconds(100));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message(), "configuration file " + path + " is locked by another tarn run");
    EXPECT_EQ(slurp(path), "{}\n");
  }
  auto free = Update(path, [](Config& cfg) { return cfg.SetAlias("co", "pr checkout"); },
                     std::chrono::milliseconds(100));
  EXPECT_OK(free);
}

TEST_F(ConfigFileTest, UpdateRemovesCopiesLeftByKilledSaves) {
  auto path = (dir / "config.json").string();
  ASSERT_TRUE(Save(path, Config{}));
  // Both systems' suffixes; files of other names stay.
  for (const char* name : {".config.json.tmp-Ab12Cd", ".config.json.tmp-4093117", ".other.json.tmp-x", "config.json.tmp-y"}) {
    spit(dir / name, R"({"logins":[{"name":"a","base_url":"https://a","token":"secret"}]})");
  }
  ASSERT_TRUE(Update(path, [](Config& cfg) { return cfg.SetAlias("co", "pr checkout"); }));
  EXPECT_EQ(entries(dir), ".other.json.tmp-x config.json config.json.lock config.json.tmp-y");
}

#ifndef _WIN32
// On Windows: none (no symbolic links there, see above).
TEST_F(ConfigFileTest, UpdateLocksBesideTheRealFile) {
  stdfs::create_directory(dir / "dotfiles");
  spit(dir / "dotfiles" / "real.json", "{}\n");
  spit(dir / "dotfiles" / ".real.json.tmp-XyZ123", "{}\n");
  stdfs::create_symlink("dotfiles/real.json", dir / "config.json");
  auto held = platform::fs::FileLock::acquire((dir / "dotfiles" / "real.json.lock").string(), std::chrono::milliseconds(0));
  ASSERT_OK(held);
  auto locked = Update((dir / "config.json").string(), [](Config&) -> platform::Result<> { return {}; },
                       std::chrono::milliseconds(50));
  ASSERT_FALSE(locked);
  EXPECT_THAT(locked.error().message(), ::testing::HasSubstr("is locked by another tarn run"));
  held->reset();
  ASSERT_TRUE(Update((dir / "config.json").string(), [](Config& cfg) { return cfg.SetAlias("co", "pr checkout"); }));
  EXPECT_TRUE(stdfs::is_symlink(dir / "config.json"));
  EXPECT_EQ(entries(dir / "dotfiles"), "real.json real.json.lock");
  EXPECT_EQ(entries(dir), "config.json dotfiles");
}
#endif

// A save replaces the file it finds with a new one, so what is no regular file (the null
// device, which reads as an empty configuration, above all) is refused before anything is
// touched: no mode narrowed, no lock or temporary file beside it. The POSIX null devices are
// the test's own node, never the machine's /dev/null, which a fault would turn into a file.
TEST_F(ConfigFileTest, SaveReplacesOnlyARegularFile) {
  stdfs::create_directory(dir / "folder");
  struct Row {
    std::string path;
    bool readsAsEmpty = false;  // the load before a save lets it through
  };
  std::vector<Row> rows = {{(dir / "folder").string()}};
#ifdef _WIN32
  testsupport::WorkingDir cwd(dir);  // where a bare NUL's lock would go
  rows.push_back({"NUL", true});
  rows.push_back({"nul", true});
#else
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  rows.push_back({(dir / "fifo").string()});
  const std::string noDevice = testsupport::makeNullDevice((dir / "null").string());
  if (noDevice.empty()) {
    stdfs::create_symlink("null", dir / "config.json");
    // Built in place: GCC 12 at -O3 warns of moving a braced Row in (-Warray-bounds).
    rows.emplace_back((dir / "null").string(), true);
    rows.emplace_back((dir / "config.json").string(), true);
  }
  // Type, permission bits and device number, of the link and of what it names.
  const auto identity = [](const std::string& p) {
    struct stat st{}, lst{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(::lstat(p.c_str(), &lst), 0) << p;
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_rdev) + " " + std::to_string(lst.st_mode);
  };
#endif
  Config cfg;
  ASSERT_TRUE(cfg.UpsertLogin(login("w", "https://t.example", "TOK")));
  const std::pair<const char*, std::function<platform::Result<>(const std::string&)>> saves[] = {
      {"Save", [&](const std::string& p) { return Save(p, cfg); }},
      {"Update",
       [&](const std::string& p) -> platform::Result<> {
         TRY(Update(p, [](Config& c) { return c.UpsertLogin(login("w", "https://t.example", "TOK")); }));
         return {};
       }},
  };
  for (const auto& row : rows) {
    if (row.readsAsEmpty) {
      EXPECT_OK(Load(row.path)) << row.path;
    }
    for (const auto& [name, save] : saves) {
      SCOPED_TRACE(row.path + " " + name);
      const std::string before = entries(dir);
#ifndef _WIN32
      const std::string was = identity(row.path);
#endif
      auto saved = save(row.path);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message(),
                "write config: " + platform::text::quote(row.path) + " is not a regular file");
      EXPECT_EQ(entries(dir), before);
#ifndef _WIN32
      EXPECT_EQ(identity(row.path), was);
#endif
    }
  }
#ifndef _WIN32
  if (!noDevice.empty()) GTEST_SKIP() << "the null device's rows: " << noDevice;
#endif
}

TEST_F(ConfigFileTest, SaveFailureLeavesOldFile) {
  // A regular file where the directory should be: creating the directory fails.
  spit(dir / "blocker", "x");
  auto got = Save((dir / "blocker" / "config.json").string(), Config{});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("create config dir: ")) << got.error().message();

  // A directory where the file should be: replacing it fails.
  stdfs::create_directories(dir / "isdir" / "config.json" / "inner");
  auto overDir = Save((dir / "isdir" / "config.json").string(), Config{});
  ASSERT_FALSE(overDir);
  EXPECT_TRUE(overDir.error().message().starts_with("write config: ")) << overDir.error().message();
  EXPECT_TRUE(stdfs::exists(dir / "isdir" / "config.json" / "inner"));
  EXPECT_EQ(entries(dir / "isdir"), "config.json");

#ifndef _WIN32  // on Windows: the file held open by another program, below
  if (::geteuid() != 0) {  // root writes through any mode
    auto path = dir / "ro" / "config.json";
    stdfs::create_directory(dir / "ro");
    spit(path, "{\"default_login\": \"keep\"}\n");
    ::chmod((dir / "ro").c_str(), 0500);
    auto denied = Save(path.string(), Config{});
    ::chmod((dir / "ro").c_str(), 0700);
    ASSERT_FALSE(denied);
    EXPECT_TRUE(denied.error().message().starts_with("write config: ")) << denied.error().message();
    EXPECT_EQ(slurp(path), "{\"default_login\": \"keep\"}\n");
  }
#else
  // Another program (an editor, a virus scanner) holds the file open without delete sharing:
  // it cannot be replaced, and it stays as it was with no temporary file beside it.
  auto path = dir / "held" / "config.json";
  stdfs::create_directory(dir / "held");
  spit(path, "{\"default_login\": \"keep\"}\n");
  HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto denied = Save(path.string(), Config{});
  ::CloseHandle(held);
  ASSERT_FALSE(denied);
  EXPECT_TRUE(denied.error().message().starts_with("write config: ")) << denied.error().message();
  EXPECT_EQ(slurp(path), "{\"default_login\": \"keep\"}\n");
  EXPECT_EQ(entries(dir / "held"), "config.json");
#endif
}

#ifndef _WIN32
// POSIX only: the save runs in a child that a file-size limit or a signal stops half-way.
// On Windows SaveFailureLeavesOldFile stands for these.
Config manyAliases(char fill) {
  Config cfg;
  for (int i = 0; i < 200; ++i) {
    std::string name = "a";
    name += std::to_string(i);  // not "a" + ...: GCC 12 at -O3 warns of that (-Wstringop-overflow)
    EXPECT_TRUE(cfg.SetAlias(name, std::string(1000, fill)));
  }
  return cfg;
}

TEST_F(ConfigFileTest, SaveStoppedHalfWayLeavesTheOldFileWhole) {
  auto path = (dir / "config.json").string();
  Config old;
  ASSERT_TRUE(old.UpsertLogin(login("work", "https://work.example", "work-token", true)));
  ASSERT_TRUE(Save(path, old));
  const std::string before = slurp(path);
  const Config big = manyAliases('x');  // about 200 KB, far over the limit

  struct Case {
    const char* name;
    bool ignoreSignal;  // then the write fails with EFBIG and Save reports it
  } cases[] = {{"write refused", true}, {"killed by SIGXFSZ", false}};  // killed: a temporary file stays
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      std::signal(SIGXFSZ, c.ignoreSignal ? SIG_IGN : SIG_DFL);
      rlimit lim{16384, 16384};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(2);
      auto saved = Save(path, big);
      ::_exit(saved ? 0 : (saved.error().message().starts_with("write config: ") ? 3 : 4));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.ignoreSignal) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 3);
      EXPECT_EQ(entries(dir), "config.json");  // the temporary file is gone
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    }
    EXPECT_EQ(slurp(path), before);
    auto loaded = Load(path);
    ASSERT_OK(loaded);
    EXPECT_EQ(loaded->DefaultLogin, "work");
  }
}

TEST_F(ConfigFileTest, SaveKilledAtAnyMomentLeavesAWholeFile) {
  auto path = (dir / "config.json").string();
  const Config a = manyAliases('a'), b = manyAliases('b');
  ASSERT_TRUE(Save(path, a));
  const std::string textA = slurp(path);
  ASSERT_TRUE(Save(path, b));
  const std::string textB = slurp(path);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      for (;;) {
        (void)Save(path, a);
        (void)Save(path, b);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + round * 700));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string now = slurp(path);
    EXPECT_TRUE(now == textA || now == textB) << now.size() << " bytes";
  }
}
#endif

#ifdef _WIN32
// The counterpart of the one below: %AppData% alone decides.
TEST(DefaultPathTest, UsesTheUserConfigDirectory) {
  EnvGuard xdg("XDG_CONFIG_HOME"), home("HOME"), appData("AppData");
  ::setenv("HOME", "C:\\Users\\someone", 1);
  ::setenv("XDG_CONFIG_HOME", "C:\\xdg", 1);
  ::setenv("AppData", "C:\\Users\\someone\\AppData\\Roaming", 1);
  EXPECT_EQ(DefaultPath().value(), "C:\\Users\\someone\\AppData\\Roaming\\tarn\\config.json");
  ::unsetenv("AppData");
  auto got = DefaultPath();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "get user config dir: %AppData% is not defined");
}
#else
// On Windows: the one above.
TEST(DefaultPathTest, UsesTheUserConfigDirectory) {
  EnvGuard xdg("XDG_CONFIG_HOME"), home("HOME");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(DefaultPath().value(), "/xdg/tarn/config.json");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultPath().value(), "/home/someone/.config/tarn/config.json");
  ::unsetenv("HOME");
  auto got = DefaultPath();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("get user config dir: ")) << got.error().message();
}
#endif

std::string defaults(const Config& cfg) {
  std::string out = "default_login=" + cfg.DefaultLogin;
  if (cfg.Logins) {
    for (const auto& l : *cfg.Logins) out += " " + l.Name + (l.Default ? "*" : "");
  }
  return out;
}

TEST(LoginRulesTest, UpsertAndDeleteKeepOneDefault) {
  Config cfg;
  ASSERT_TRUE(cfg.UpsertLogin(login(" work ", " https://a.example/// ", " tok ")));
  EXPECT_EQ(defaults(cfg), "default_login=work work*");
  EXPECT_EQ(cfg.FindLogin("work")->BaseURL, "https://a.example");
  EXPECT_EQ(cfg.FindLogin("work")->Token, " tok ");

  ASSERT_TRUE(cfg.UpsertLogin(login("home", "https://b", "t")));
  EXPECT_EQ(defaults(cfg), "default_login=work work* home");

  ASSERT_TRUE(cfg.UpsertLogin(login("ci", "https://c", "t", true)));
  EXPECT_EQ(defaults(cfg), "default_login=ci work home ci*");

  // Replacing the default without the flag keeps it the default, in its place.
  ASSERT_TRUE(cfg.UpsertLogin(login("ci", "https://c2", "t2")));
  EXPECT_EQ(defaults(cfg), "default_login=ci work home ci*");
  EXPECT_EQ(cfg.FindLogin("ci")->BaseURL, "https://c2");

  EXPECT_FALSE(cfg.DeleteLogin("nobody"));
  EXPECT_TRUE(cfg.DeleteLogin(" home "));
  EXPECT_EQ(defaults(cfg), "default_login=ci work ci*");

  EXPECT_TRUE(cfg.DeleteLogin("ci"));
  EXPECT_EQ(defaults(cfg), "default_login=work work*");

  EXPECT_TRUE(cfg.DeleteLogin("work"));
  EXPECT_EQ(defaults(cfg), "default_login=");
  EXPECT_FALSE(cfg.Logins && !cfg.Logins->empty());
}

TEST(LoginRulesTest, UpsertValidatesTrimmedFields) {
  struct Case {
    Login login;
    const char* want;
  } cases[] = {
      {login(" ", "https://x", "t"), "login name must not be empty"},
      {login("a", "\t", "t"), "login base URL must not be empty"},
      {login("a", "https://x", "  "), "login token must not be empty"},
      {login("", "", ""), "login name must not be empty"},
  };
  for (const auto& c : cases) {
    Config cfg;
    auto got = cfg.UpsertLogin(c.login);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.want);
    EXPECT_FALSE(cfg.Logins);
  }
}

TEST(LoginRulesTest, SetDefaultUnknownNameClearsFlagsButKeepsDefaultLogin) {
  Config cfg;
  ASSERT_TRUE(cfg.UpsertLogin(login("work", "https://a", "t")));
  auto got = cfg.SetDefault("other");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "login \"other\" not found");
  EXPECT_EQ(defaults(cfg), "default_login=work work");
}

TEST(LoginRulesTest, SelectedLogin) {
  struct Case {
    const char* name;
    std::string defaultLogin;
    std::vector<Login> logins;
    std::string select;
    const char* want;  // nullptr: none
  } cases[] = {
      {"named", "", {login("a", "u", "t"), login("b", "u", "t")}, " b ", "b"},
      {"named missing", "a", {login("a", "u", "t")}, "zz", nullptr},
      {"default_login", "b", {login("a", "u", "t", true), login("b", "u", "t")}, "", "b"},
      {"default_login names nobody", "gone", {login("a", "u", "t", true)}, "", nullptr},
      {"default flag", "", {login("a", "u", "t"), login("b", "u", "t", true)}, "", "b"},
      {"only login", "", {login("a", "u", "t")}, "", "a"},
      {"two without default", "", {login("a", "u", "t"), login("b", "u", "t")}, "", nullptr},
      {"no logins", "", {}, "", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg;
    cfg.DefaultLogin = c.defaultLogin;
    if (!c.logins.empty()) cfg.Logins = c.logins;
    const Login* got = cfg.SelectedLogin(c.select);
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->Name, c.want);
    }
  }
}

TEST(LoginRulesTest, SelectedLoginIsTheStoredOne) {
  Config cfg;
  ASSERT_TRUE(cfg.UpsertLogin(login("a", "u", "t")));
  cfg.SelectedLogin("")->Token = "changed";
  EXPECT_EQ(cfg.FindLogin("a")->Token, "changed");
}

TEST_F(ConfigFileTest, DeletingEverythingSavesEmptyObject) {
  Config cfg;
  ASSERT_TRUE(cfg.UpsertLogin(login("a", "u", "t")));
  ASSERT_TRUE(cfg.SetAlias("co", "pr checkout"));
  EXPECT_TRUE(cfg.DeleteLogin("a"));
  EXPECT_TRUE(cfg.DeleteAlias(" co "));
  auto path = (dir / "config.json").string();
  ASSERT_TRUE(Save(path, cfg));
  EXPECT_EQ(slurp(path), "{}\n");
}

TEST(AliasRulesTest, SetGetDelete) {
  Config cfg;
  EXPECT_EQ(cfg.GetAlias("co"), std::nullopt);
  EXPECT_FALSE(cfg.DeleteAlias("co"));
  EXPECT_EQ(cfg.SetAlias(" ", "x").error().message(), "alias name must not be empty");
  EXPECT_EQ(cfg.SetAlias("co", " \n").error().message(), "alias expansion must not be empty");
  EXPECT_FALSE(cfg.Aliases);

  ASSERT_TRUE(cfg.SetAlias(" co ", " pr checkout "));
  ASSERT_TRUE(cfg.SetAlias("co", "pr view"));
  EXPECT_EQ(cfg.GetAlias(" co"), "pr view");
  EXPECT_FALSE(cfg.DeleteAlias("other"));
  EXPECT_TRUE(cfg.DeleteAlias("co"));
  EXPECT_FALSE(cfg.Aliases);
}

}  // namespace
}  // namespace tarn::config
