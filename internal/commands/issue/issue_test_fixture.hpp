// The issue group's tests: the shared entry fixture, with the repository acme/tools unless a
// test says otherwise, and every client the group builds counted and pointed at the service.
#pragma once

#include <functional>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/client/client.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/flags/repo.hpp"
#include "testsupport/app_test.hpp"

namespace tarn::commands::issue::testing {

using testsupport::Answer;
using testsupport::Seen;

class IssueCommandTest : public testsupport::AppTest {
 protected:
  void SetUp() override {
    savedBuilder_ = common::clientBuilder;
    common::clientBuilder = [this](client::Options o) {
      ++clientsBuilt_;
      o.BaseURLOverride = service_.baseURL();
      return client::New(o);
    };
    savedDetector_ = flags::defaultRepositoryDetector;
    flags::defaultRepositoryDetector = []() -> platform::Result<flags::RepoRef> {
      return flags::RepoRef{"acme", "tools"};
    };
    service_.hook([this](const Seen& s) { return handler_ ? handler_(s) : std::nullopt; });
    AppTest::SetUp();  // last: the program's factory takes the detector as it is now
  }

  void TearDown() override {
    // The service's hook reaches handler_, which goes before the base's service does.
    service_.server().stop();
    common::clientBuilder = savedBuilder_;
    flags::defaultRepositoryDetector = savedDetector_;
  }

  // Each run on a program built for it.
  int run(std::vector<std::string> words) {
    newApp();
    return AppTest::run(std::move(words));
  }

  int clientsBuilt_ = 0;
  // Consulted before the table; no answer falls through to it.
  std::function<std::optional<Answer>(const Seen&)> handler_;

 private:
  cmdutil::ClientBuilder savedBuilder_;
  flags::GitRepositoryResolver savedDetector_;
};

}  // namespace tarn::commands::issue::testing
