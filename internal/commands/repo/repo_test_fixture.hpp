// Runs `tarn repo ...` in-process against a loopback service that records every request
// and answers from a table of canned replies; git runs are recorded, never started.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "internal/commands/repo/repo.hpp"
#include "internal/flags/repo.hpp"
#include "testsupport/fake_server.hpp"

namespace tarn::commands::repo::testing {

using Args = std::vector<std::string>;

struct Seen {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
};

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

struct Canned {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
};

class RepoTest : public testfixture::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    server_ = std::make_unique<testsupport::FakeServer>([this](httplib::Server& s) {
      testsupport::routeAll(s, [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    });
    base_ = server_->baseURL() + "/api/v1";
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
    server_.reset();
    CommandTest::TearDown();
  }

  // A reply for "METHOD /path" (the path as sent, below the API prefix, without query).
  // "#N" after the path answers only page N.
  void reply(const std::string& route, Canned canned) {
    std::lock_guard lock(mu_);
    routes_[route] = std::move(canned);
  }
  void reply(const std::string& route, std::string body) { reply(route, Canned{200, std::move(body), {}}); }

  // No login and no token: any client construction fails.
  void noLogin() { writeConfig("{}"); }

  void serve(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.target.substr(0, req.target.find('?'));
    const std::string prefix = "/api/v1";
    if (path.starts_with(prefix)) path = path.substr(prefix.size());
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, req.target.substr(req.target.starts_with(prefix) ? prefix.size() : 0), req.body});
    std::string key = req.method + " " + path;
    if (auto page = req.get_param_value("page"); !page.empty() && routes_.contains(key + "#" + page)) {
      key += "#" + page;
    }
    auto it = routes_.find(key);
    if (it == routes_.end()) {
      res.status = 404;
      res.set_content(R"({"message":"Not Found"})", "application/json");
      return;
    }
    res.status = it->second.status;
    for (const auto& [name, value] : it->second.headers) res.set_header(name, value);
    if (!it->second.body.empty()) res.set_content(it->second.body, "application/json");
  }

  // Runs `tarn repo <args>`; the error text, or "" on success.
  std::string run(Args args) {
    {
      std::lock_guard lock(mu_);
      seen_.clear();
    }
    gitRuns_.clear();
    auto root = testfixture::testRoot();
    root->add(CommandWithFactory(factory_));
    args.insert(args.begin(), "repo");
    return CommandTest::run(*root, args);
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
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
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

  std::unique_ptr<testsupport::FakeServer> server_;
  std::string base_;
  std::mutex mu_;
  std::map<std::string, Canned> routes_;
  std::vector<Seen> seen_;
  std::shared_ptr<cmdutil::Factory> factory_;
  std::vector<std::vector<std::string>> gitRuns_;
  int detections_ = 0;
  flags::GitRepositoryResolver savedDetector_;
};

}  // namespace tarn::commands::repo::testing
