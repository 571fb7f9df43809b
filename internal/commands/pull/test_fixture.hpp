// Test fixture of the pr group: the shared entry fixture with the base URL in
// TARNHOLD_BASE_URL, no repository found from git, and a git runner that records its
// argument lists and answers as told.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/flags/repo.hpp"
#include "testsupport/app_test.hpp"

namespace tarn::commands::pull::pulltest {

using testsupport::Answer;
using testsupport::Seen;

using GitCall = std::vector<std::string>;

class PullTest : public testsupport::AppTest {
 protected:
  void SetUp() override {
    savedDetector_ = flags::defaultRepositoryDetector;
    flags::defaultRepositoryDetector = [] {
      return platform::Result<flags::RepoRef>(platform::fail("no git in tests"));
    };
    AppTest::SetUp();
    base_ = service_.baseURL();
    ::setenv("TARNHOLD_BASE_URL", base_.c_str(), 1);
    app_.factory->GitRunner = [this](const platform::cli::Command& cmd, const GitCall& args,
                                     const platform::process::Environment& environment) -> platform::Result<> {
      git_.push_back(args);
      gitUnset_.push_back(environment.unset);
      return gitAnswer_ ? gitAnswer_(cmd, args) : platform::Result<>{};
    };
  }
  void TearDown() override { flags::defaultRepositoryDetector = savedDetector_; }

  // The answer to "METHOD /path" (the path under the base URL's /api/v1).
  void answer(const std::string& route, Answer a) { reply(route, std::move(a)); }
  void answer(const std::string& route, std::string json, int status = 200) {
    answer(route, Answer{.status = status, .body = std::move(json)});
  }

  // Runs `tarn <args>` through the entry; returns the exit status.
  int run(std::vector<std::string> args) {
    git_.clear();
    gitUnset_.clear();
    return AppTest::run(std::move(args));
  }

  std::string base_;
  std::vector<GitCall> git_;
  std::vector<std::vector<std::string>> gitUnset_;  // what each git call left out of its environment
  std::function<platform::Result<>(const platform::cli::Command&, const GitCall&)> gitAnswer_;

 private:
  flags::GitRepositoryResolver savedDetector_;
};

}  // namespace tarn::commands::pull::pulltest
