// Fixtures for command tests: a throw-away home with its own configuration directory,
// in-process runs of a command tree under a root like the program's, and a group's tree
// against a FakeService. (Runs through the real entry: testsupport/app_test.hpp.)
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/json/writer.hpp"
#include "testsupport/destructive_check.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::testfixture {

// A path as it reads inside a JSON string (Windows paths hold backslashes).
inline std::string jsonPath(const std::string& path) {
  const std::string quoted = platform::json::quote(path);
  return quoted.substr(1, quoted.size() - 2);
}

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<testsupport::TempHome>();
    dir_ = home_->dir();
    std::filesystem::create_directories(dir_ / ".config" / "tarn");
  }
  void TearDown() override { home_.reset(); }

  std::string configFile() const { return (dir_ / ".config" / "tarn" / "config.json").string(); }
  std::string configFileJSON() const { return jsonPath(configFile()); }
  void writeConfig(const std::string& content) const { std::ofstream(configFile()) << content; }
  std::string configText() const {
    std::ifstream in(configFile());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  nlohmann::json readConfig() const { return nlohmann::json::parse(configText()); }

  testsupport::NoTarnholdEnv env_;
  std::unique_ptr<testsupport::TempHome> home_;  // HOME and XDG_CONFIG_HOME, restored after
  std::filesystem::path dir_;
};

// A root holding the global flags and their before-hook, as the program's root has them.
inline std::unique_ptr<platform::cli::Command> testRoot() {
  auto root = std::make_unique<platform::cli::Command>();
  root->name = "tarn";
  root->flags = flags::Global();
  root->before = flags::ValidateOutputFlags;
  return root;
}

class CommandTest : public TempHome {
 protected:
  // Runs `tarn <args>` on the root; returns the error text ("" on success). Standard output
  // is captured in out_ unless another stream is given.
  std::string run(platform::cli::Command& root, std::vector<std::string> args, std::ostream* out = nullptr) {
    out_.str("");
    err_.str("");
    root.out = out ? out : &out_;
    root.err = &err_;
    args.insert(args.begin(), "tarn");
    auto r = platform::cli::Run(root, args, {});
    return r ? "" : r.error().message();
  }

  std::ostringstream out_;
  std::ostringstream err_;
};

// A command group's tests: each run on a fresh root holding the group's commands (the functions
// given), against `api_`; the repository detector is restored after the test. A run whose
// command sends anything but GET fails the test unless the destructive table lists it.
template <auto... Commands>
class GroupTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    savedDetector_ = flags::defaultRepositoryDetector;
  }
  void TearDown() override {
    // The service's handlers may reach members of the test itself, which go before `api_`.
    api_.server().stop();
    flags::defaultRepositoryDetector = savedDetector_;
    CommandTest::TearDown();
  }

  // The default login, for the fake service.
  void login() { writeConfig(api_.configJSON()); }
  // What a run finds as the repository of the working directory, for the rest of the test.
  void detectRepository(flags::GitRepositoryResolver detector) {
    flags::defaultRepositoryDetector = std::move(detector);
  }
  // No repository to find, as outside a working copy, for the rest of the test; each look is
  // counted in gitLookups_.
  void noRepository() {
    detectRepository([this]() -> platform::Result<flags::RepoRef> {
      ++gitLookups_;
      return platform::fail("not a git working copy");
    });
  }
  // Runs `tarn <words>`; the error text ("" on success).
  std::string tarn(std::vector<std::string> words, std::ostream* out = nullptr) {
    auto root = testRoot();
    (root->add(Commands()), ...);
    writes_.watch(*root);
    writes_.start(api_);
    std::string error = run(*root, std::move(words), out);
    writes_.check(api_);
    return error;
  }

  testsupport::FakeService api_;
  int gitLookups_ = 0;  // under noRepository()

 private:
  flags::GitRepositoryResolver savedDetector_;
  testsupport::DestructiveCheck writes_;
};

}  // namespace tarn::testfixture
