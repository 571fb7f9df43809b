// Runs `tarn` through the real entry, in-process, against a loopback service that records
// every request and answers from a table of replies; the repository is acme/tools unless
// a test says otherwise, and the token comes from TARNHOLD_TOKEN.
#pragma once

#include <stdlib.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/tarn/entry.hpp"
#include "internal/app/app.hpp"
#include "internal/client/client.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/flags/repo.hpp"
#include "testsupport/fake_server.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::issue::testing {

struct Seen {
  std::string method;
  std::string path;
  std::string query;  // as sent, without "?"
  std::string body;
  std::string contentType;
  // Multipart requests: name, file name and content of each part, which the body no longer holds.
  std::vector<std::vector<std::string>> parts;

  std::string line() const { return method + " " + path + (query.empty() ? "" : "?" + query); }
};

struct Answer {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
  // When set, the answer announces the whole body but the connection ends after this many bytes.
  std::optional<size_t> cutAfter;
};

class IssueCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"TARNHOLD_LOGIN", "TARNHOLD_BASE_URL", "TARNHOLD_REPO"}) ::unsetenv(v);
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    server_ = std::make_unique<testsupport::FakeServer>([this](httplib::Server& s) {
      testsupport::routeAll(s, [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    });
    savedBuilder_ = common::clientBuilder;
    common::clientBuilder = [this](client::Options o) {
      ++clientsBuilt_;
      o.BaseURLOverride = server_->baseURL() + "/api/v1";
      return client::New(o);
    };
    savedDetector_ = flags::defaultRepositoryDetector;
    flags::defaultRepositoryDetector = []() -> platform::Result<flags::RepoRef> {
      return flags::RepoRef{"acme", "tools"};
    };
  }

  void TearDown() override {
    common::clientBuilder = savedBuilder_;
    flags::defaultRepositoryDetector = savedDetector_;
    server_.reset();
  }

  // "GET /repos/acme/tools/issues/5" (path without the API prefix) -> the answer.
  void reply(const std::string& route, Answer answer) { answers_[route] = std::move(answer); }
  void reply(const std::string& route, std::string body) { answers_[route] = Answer{200, std::move(body)}; }

  // Runs `tarn <words>`: the exit status; standard output in out_, standard error in err_.
  int run(std::vector<std::string> words) {
    words.insert(words.begin(), "tarn");
    out_.str("");
    err_.str("");
    {
      std::lock_guard lock(mu_);
      seen_.clear();
    }
    auto application = app::New();
    application.root->out = &out_;
    return entry::runApplication(application, words, &err_);
  }

  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> all;
    for (const auto& s : seen()) all.push_back(s.line());
    return all;
  }

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

  testsupport::TempHome home_;
  testsupport::EnvGuard token_{"TARNHOLD_TOKEN"}, login_{"TARNHOLD_LOGIN"}, base_{"TARNHOLD_BASE_URL"},
      repo_{"TARNHOLD_REPO"};
  std::unique_ptr<testsupport::FakeServer> server_;
  std::map<std::string, Answer> answers_;
  int clientsBuilt_ = 0;
  // Consulted before the table; no answer falls through to it.
  std::function<std::optional<Answer>(const Seen&)> handler_;

 private:
  void serve(const httplib::Request& req, httplib::Response& res) {
    const std::string prefix = "/api/v1";
    std::string path = req.path.starts_with(prefix) ? req.path.substr(prefix.size()) : req.path;
    const auto q = req.target.find('?');
    Seen seen{req.method, path, q == std::string::npos ? "" : req.target.substr(q + 1), req.body,
              req.get_header_value("Content-Type")};
    for (const auto& [name, part] : req.files) seen.parts.push_back({part.name, part.filename, part.content});
    Answer answer{404, R"({"message":"Not Found"})"};
    {
      std::lock_guard lock(mu_);
      seen_.push_back(seen);
      if (auto custom = handler_ ? handler_(seen) : std::nullopt) {
        answer = *custom;
      } else if (auto it = answers_.find(seen.method + " " + path + (seen.query.empty() ? "" : "?" + seen.query));
          it != answers_.end()) {
        answer = it->second;
      } else if (auto bare = answers_.find(seen.method + " " + path); bare != answers_.end()) {
        answer = bare->second;
      }
    }
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    if (answer.cutAfter) {
      auto body = std::make_shared<std::string>(answer.body);
      const size_t cut = *answer.cutAfter;
      res.set_content_provider(body->size(), "application/octet-stream",
                               [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;
                                 return sink.write(body->data() + offset, cut - offset);
                               });
    } else if (!answer.body.empty()) {
      res.set_content(answer.body, "application/json");
    }
  }

  std::mutex mu_;
  std::vector<Seen> seen_;
  cmdutil::ClientBuilder savedBuilder_;
  flags::GitRepositoryResolver savedDetector_;
  std::ostringstream out_, err_;
};

}  // namespace tarn::commands::issue::testing
