// Runs `tarn repo ...` in-process against a loopback service that records every request
// and answers from a table of canned replies; git runs are recorded, never started.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/repo/repo.hpp"
#include "internal/flags/repo.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::repo::testing {

using Args = std::vector<std::string>;

using Seen = testsupport::Seen;
using Canned = testsupport::Answer;

// One command line and the single request it must send.
struct WireCase {
  Args args;
  std::string method;
  std::string target;
  std::string body;
};

// One command line and what it must print.
struct OutCase {
  Args args;
  std::string out;
};

class RepoTest : public testfixture::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    base_ = service_.baseURL();
    writeConfig(R"({"logins": [{"name": "work", "base_url": ")" + base_ + R"(", "token": "tok"}]})");
    savedDetector_ = flags::defaultRepositoryDetector;
    flags::defaultRepositoryDetector = [this]() -> platform::Result<flags::RepoRef> {
      ++detections_;
      return platform::fail("no git working copy in tests");
    };
    factory_ = std::make_shared<cmdutil::Factory>();
    factory_->CurrentRepository = flags::defaultRepositoryDetector;
    factory_->GitRunner = [this](const platform::cli::Command&, const std::vector<std::string>& args,
                                 const platform::process::Environment&) {
      gitRuns_.push_back(args);
      return platform::Result<>();
    };
  }
  void TearDown() override {
    flags::defaultRepositoryDetector = savedDetector_;
    CommandTest::TearDown();
  }

  // A reply for "METHOD /path" (the path as sent, below the API prefix, without query).
  // "#N" after the path answers only page N.
  void reply(const std::string& route, Canned canned) { service_.answer(route, std::move(canned)); }
  void reply(const std::string& route, std::string body) { reply(route, Canned{200, std::move(body), {}}); }

  // No login and no token: any client construction fails.
  void noLogin() { writeConfig("{}"); }

  // Runs `tarn repo <args>`; the error text, or "" on success.
  std::string run(Args args) {
    service_.forgetRequests();
    gitRuns_.clear();
    auto root = testfixture::testRoot();
    root->add(CommandWithFactory(factory_));
    args.insert(args.begin(), "repo");
    writes_.watch(*root);
    writes_.start(service_);
    std::string error = CommandTest::run(*root, args);
    writes_.check(service_);
    return error;
  }

  // Each case runs as `repo <prefix> <args> <suffix>`.
  void checkWire(const std::vector<WireCase>& cases, const Args& prefix = {}, const Args& suffix = {}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.args));
      ASSERT_EQ(run(words(prefix, c.args, suffix)), "");
      auto s = only();
      EXPECT_EQ(s.method, c.method);
      EXPECT_EQ(s.target, c.target);
      EXPECT_EQ(s.body, c.body);
    }
  }
  void checkOutput(const std::vector<OutCase>& cases, const Args& prefix = {}, const Args& suffix = {}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.args));
      ASSERT_EQ(run(words(prefix, c.args, suffix)), "");
      EXPECT_EQ(out(), c.out);
    }
  }
  static Args words(const Args& prefix, const Args& args, const Args& suffix) {
    Args all = prefix;
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), suffix.begin(), suffix.end());
    return all;
  }

  std::string out() const { return out_.str(); }
  std::vector<Seen> seen() { return service_.requests(); }
  Seen only() {
    auto all = seen();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Seen{} : all[0];
  }

  // The Link header of a page that names a next and a last page.
  std::string link(const std::string& path, int next, int last) const {
    return "<" + base_ + path + "?page=" + std::to_string(next) + ">; rel=\"next\", <" + base_ + path +
           "?page=" + std::to_string(last) + ">; rel=\"last\"";
  }

  testsupport::FakeService service_{testsupport::FakeService::Paths::BelowAPIRoot};
  std::string base_;
  std::shared_ptr<cmdutil::Factory> factory_;
  std::vector<std::vector<std::string>> gitRuns_;
  int detections_ = 0;
  flags::GitRepositoryResolver savedDetector_;
  testsupport::DestructiveCheck writes_;  // a write that the destructive table misses fails the test
};

}  // namespace tarn::commands::repo::testing
