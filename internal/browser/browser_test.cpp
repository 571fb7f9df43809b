#include "internal/browser/browser.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "testsupport/test_home.hpp"

namespace tarn::browser {
namespace {

namespace stdfs = std::filesystem;

// A fake system opener on PATH that records its arguments, one per line.
class FakeOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1); }

  void installOpener(int status) {
    auto script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (dir_ / "args").string() << "'\nexit " << status << "\n";
    ::chmod(script.c_str(), 0755);
  }

  std::string recordedArgs() {
    std::ifstream in(dir_ / "args");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testsupport::TempHome home_;
  stdfs::path dir_ = home_.dir();
  testsupport::EnvGuard path_{"PATH"};
};

TEST_F(FakeOpenerTest, HandsTheURLOverAsOneArgument) {
  installOpener(0);
  const std::string url = "https://tarnhold.com/acme/tools?q=a b;echo x&y=$(id)";
  ASSERT_TRUE(defaultOpenURL(url));
  EXPECT_EQ(recordedArgs(), url + "\n");
}

TEST_F(FakeOpenerTest, FailureIsWrapped) {
  installOpener(3);
  auto got = defaultOpenURL("https://tarnhold.com");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("open browser: ")) << got.error().message();

  stdfs::remove(dir_ / "xdg-open");
  ::setenv("PATH", dir_.c_str(), 1);
  auto missing = defaultOpenURL("https://tarnhold.com");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("open browser: ")) << missing.error().message();
}

}  // namespace
}  // namespace tarn::browser
