// A scripted fake of the service for command tests: answers "METHOD /path" from a table
// (anything else is a 404 with the service's error body), records every request, and
// writes a login for it into the test's configuration.
//
//   testsupport::FakeService api;
//   api.answer("GET /api/v1/repos/o/r/hooks", 200, R"([{"id":1}])");
//   ... run the command ...
//   EXPECT_EQ(api.requests().at(0).target, "/api/v1/repos/o/r/hooks?page=1&per_page=30");
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/fake_server.hpp"

namespace testsupport {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
  std::string query(const std::string& key) const {
    auto q = target.find('?');
    if (q == std::string::npos) return "";
    std::string rest = target.substr(q + 1);
    for (size_t start = 0; start <= rest.size();) {
      size_t end = rest.find('&', start);
      if (end == std::string::npos) end = rest.size();
      std::string piece = rest.substr(start, end - start);
      if (piece.rfind(key + "=", 0) == 0) return piece.substr(key.size() + 1);
      start = end + 1;
    }
    return "";
  }
};

struct CannedAnswer {
  int status = 200;
  std::string body;
  httplib::Headers headers;
};

class FakeService {
 public:
  FakeService()
      : server_([this](httplib::Server& s) {
          routeAll(s, [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        }) {}

  // The API root the login points at.
  std::string baseURL() const { return server_.baseURL() + "/api/v1"; }
  // The configuration file text of one login for this service.
  std::string configJSON(const std::string& token = "tok") const {
    return R"({"logins":[{"name":"work","base_url":")" + baseURL() + R"(","token":")" + token +
           R"(","default":true}]})";
  }

  // `route` is "METHOD /path" with the path as sent (without the query).
  void answer(const std::string& route, int status, std::string body, httplib::Headers headers = {}) {
    std::lock_guard lock(mu_);
    answers_[route] = {status, std::move(body), std::move(headers)};
  }

  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  int connections() const { return server_.connectionsAccepted(); }

 private:
  void serve(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, req.target, req.body});
    auto it = answers_.find(req.method + " " + req.path);
    if (it == answers_.end()) {
      res.status = 404;
      res.set_content(R"({"message":"Not Found"})", "application/json");
      return;
    }
    res.status = it->second.status;
    for (const auto& [k, v] : it->second.headers) res.set_header(k, v);
    if (!it->second.body.empty()) res.set_content(it->second.body, "application/json");
  }

  mutable std::mutex mu_;
  std::map<std::string, CannedAnswer> answers_;
  std::vector<SeenRequest> seen_;
  FakeServer server_;  // last: stops before the tables it serves from go away
};

}  // namespace testsupport
