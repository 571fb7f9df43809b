// Test fixture of the pr group: the real program tree run in-process through the entry,
// against a loopback service that records every request and answers from a table, with a
// git runner that records its argument lists and answers as told.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/tarn/entry.hpp"
#include "internal/flags/repo.hpp"
#include "testsupport/fake_server.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::pull::pulltest {

struct Seen {
  std::string method;
  std::string path;
  std::string query;  // as sent, without "?"
  std::string body;
  std::string host;
  std::string authorization;  // "<none>" when not sent
  httplib::Headers headers;

  nlohmann::json json() const { return body.empty() ? nlohmann::json() : nlohmann::json::parse(body); }
};

struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::multimap<std::string, std::string> headers;
  std::function<void(httplib::Response&)> provide;  // when set, writes the answer itself
};

using GitCall = std::vector<std::string>;

class PullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"TARNHOLD_LOGIN", "TARNHOLD_REPO", "TARNHOLD_TOKEN", "TARNHOLD_BASE_URL"}) ::unsetenv(v);
    server_ = std::make_unique<testsupport::FakeServer>([this](httplib::Server& s) {
      testsupport::routeAll(s, [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    });
    base_ = server_->baseURL() + "/api/v1";
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    ::setenv("TARNHOLD_BASE_URL", base_.c_str(), 1);
    savedDetector_ = flags::defaultRepositoryDetector;
    flags::defaultRepositoryDetector = [] {
      return platform::Result<flags::RepoRef>(platform::fail("no git in tests"));
    };
    app_ = app::New();
    app_.root->out = &out_;
    app_.factory->GitRunner = [this](const platform::cli::Command& cmd, const GitCall& args,
                                     const platform::process::Environment& environment) -> platform::Result<> {
      git_.push_back(args);
      gitUnset_.push_back(environment.unset);
      return gitAnswer_ ? gitAnswer_(cmd, args) : platform::Result<>{};
    };
  }
  void TearDown() override {
    server_.reset();
    flags::defaultRepositoryDetector = savedDetector_;
  }

  // The answer to "METHOD /path" (the path under the base URL's /api/v1).
  void answer(const std::string& route, Answer a) {
    std::lock_guard lock(mu_);
    answers_[route] = std::move(a);
  }
  void answer(const std::string& route, std::string json, int status = 200) {
    answer(route, Answer{.status = status, .body = std::move(json)});
  }

  // Runs `tarn <args>` through the entry; returns the exit status.
  int run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    git_.clear();
    gitUnset_.clear();
    {
      std::lock_guard lock(mu_);
      seen_.clear();
    }
    args.insert(args.begin(), "tarn");
    return entry::runApplication(app_, args, &err_);
  }

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // The only request of the run.
  Seen only() {
    auto all = seen();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Seen{} : all[0];
  }

  testsupport::TempHome home_;
  testsupport::EnvGuard token_{"TARNHOLD_TOKEN"}, base_url_{"TARNHOLD_BASE_URL"}, repo_{"TARNHOLD_REPO"},
      login_{"TARNHOLD_LOGIN"};
  std::unique_ptr<testsupport::FakeServer> server_;
  std::string base_;
  app::Application app_;
  std::ostringstream out_, err_;
  std::vector<GitCall> git_;
  std::vector<std::vector<std::string>> gitUnset_;  // what each git call left out of its environment
  std::function<platform::Result<>(const platform::cli::Command&, const GitCall&)> gitAnswer_;

 private:
  void serve(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path;
    const std::string prefix = "/api/v1";
    if (path.starts_with(prefix)) path.erase(0, prefix.size());
    std::string query;
    if (auto q = req.target.find('?'); q != std::string::npos) query = req.target.substr(q + 1);
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, path, query, req.body, req.get_header_value("Host"),
                     req.has_header("Authorization") ? req.get_header_value("Authorization") : "<none>",
                     req.headers});
    auto it = answers_.find(req.method + " " + path);
    if (it == answers_.end()) {
      res.status = 404;
      res.set_content(R"({"message":"Not Found"})", "application/json");
      return;
    }
    if (it->second.provide) {
      it->second.provide(res);
      return;
    }
    res.status = it->second.status;
    for (const auto& [k, v] : it->second.headers) res.set_header(k, v);
    res.set_content(it->second.body, it->second.contentType);
  }

  flags::GitRepositoryResolver savedDetector_;
  std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::vector<Seen> seen_;
};

}  // namespace tarn::commands::pull::pulltest
