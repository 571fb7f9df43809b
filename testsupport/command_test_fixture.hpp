// Test fixture for the code that reads the configuration file: a throw-away home with its
// own configuration directory, and in-process runs of a small command tree.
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
#include "platform/cli/command.hpp"
#include "platform/json/writer.hpp"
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
    clearEnvironment();
  }
  void TearDown() override {
    clearEnvironment();
    home_.reset();
  }

  static void clearEnvironment() {
    for (const char* v : {"TARNHOLD_TOKEN", "TARNHOLD_LOGIN", "TARNHOLD_BASE_URL", "TARNHOLD_REPO"}) ::unsetenv(v);
  }

  std::string configFile() const { return (dir_ / ".config" / "tarn" / "config.json").string(); }
  std::string configFileJSON() const { return jsonPath(configFile()); }
  void writeConfig(const std::string& content) const { std::ofstream(configFile()) << content; }
  std::string configText() const {
    std::ifstream in(configFile());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  nlohmann::json readConfig() const { return nlohmann::json::parse(configText()); }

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

}  // namespace tarn::testfixture
