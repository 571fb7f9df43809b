// A scripted fake of the service for command tests: answers "METHOD /path" from a table
// (anything else is a 404 with the service's error body), records every request, and
// writes a login for it into the test's configuration.
//
//   testsupport::FakeService api;
//   api.answer("GET /api/v1/repos/o/r/hooks", 200, R"([{"id":1}])");
//   ... run the command ...
//   EXPECT_EQ(api.requests().at(0).target, "/api/v1/repos/o/r/hooks?page=1&per_page=30");
//
// A route may name one query ("GET /p?page=2") or one page ("GET /p#2"), which win over the
// bare path; a hook sees each request before the table and may answer it instead, and what
// neither answers gets the fallback (the 404 unless a test sets another).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "testsupport/fake_server.hpp"

namespace testsupport {

// Header names compare as HTTP has them, without regard to case (as httplib::Headers do).
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, HeaderNameLess>;

// The query of a request as sent, without "?"; called with a key, that key's value.
struct Query : std::string {
  using std::string::string;
  Query(std::string s) : std::string(std::move(s)) {}
  std::string operator()(const std::string& key) const;
};

// One part of a multipart request, in the order of the parts' names.
struct Part {
  std::string name, fileName, content;
  std::string contentType;  // as the part announced it, "" for none
  bool operator==(const Part&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Part& part);

// What the service received.
struct Seen {
  std::string method;
  std::string target;  // path and query as sent (below the API root, for a service so made)
  std::string path;    // the path decoded, without the query
  Query query;
  std::string body;
  Headers headers;  // as they came over the wire
  std::string contentType;
  std::string host;
  std::string authorization;  // "<none>" when not sent
  // Multipart requests: the parts, which the body no longer holds.
  std::vector<Part> parts;

  std::string header(const std::string& name) const;      // "<none>" when not sent
  Part part(const std::string& name) const;               // an empty one when not sent
  std::string headerName(const std::string& name) const;  // as it arrived on the wire
  std::string line() const { return method + " " + path + (query.empty() ? "" : "?" + query); }
  nlohmann::json json() const { return body.empty() ? nlohmann::json() : nlohmann::json::parse(body); }
};
using SeenRequest = Seen;

struct Answer {
  int status = 200;
  std::string body;
  Headers headers;
  // When set, the answer announces the whole body but the connection ends after this many bytes.
  std::optional<size_t> cutAfter;
  std::string contentType = "application/json";
  std::function<void(httplib::Response&)> provide;  // when set, writes the answer itself (<httplib.h>)
};
using CannedAnswer = Answer;

class FakeService {
 public:
  // Where routes and recorded paths start: at "/" or below the API root ("/repos/o/r").
  enum class Paths { AsSent, BelowAPIRoot };

  explicit FakeService(Paths paths = Paths::AsSent);

  // The API root the login points at.
  std::string baseURL() const { return server_.baseURL() + "/api/v1"; }
  // The server's own address, "http://127.0.0.1:PORT", and `path` on it.
  std::string url(const std::string& path = "") const { return server_.baseURL() + path; }
  // The configuration file text of one login for this service.
  std::string configJSON(const std::string& token = "tok") const {
    return R"({"logins":[{"name":"work","base_url":")" + baseURL() + R"(","token":")" + token +
           R"(","default":true}]})";
  }

  // `route` is "METHOD /path", the path decoded or as sent, without the query.
  void answer(const std::string& route, Answer a) {
    std::lock_guard lock(mu_);
    answers_[route] = std::move(a);
  }
  void answer(const std::string& route, int status, std::string body, Headers headers = {}) {
    answer(route, Answer{status, std::move(body), std::move(headers)});
  }
  // Consulted before the table; no answer falls through to it.
  void hook(std::function<std::optional<Answer>(const Seen&)> hook) {
    std::lock_guard lock(mu_);
    hook_ = std::move(hook);
  }
  // The answer to what no route names; or the function that makes it from the request.
  void otherwise(Answer a) {
    fallback([a = std::move(a)](const Seen&) { return a; });
  }
  void fallback(std::function<Answer(const Seen&)> fallback) {
    std::lock_guard lock(mu_);
    fallback_ = std::move(fallback);
  }

  std::vector<Seen> requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // The last request; an empty one when none came.
  Seen last() const {
    std::lock_guard lock(mu_);
    return seen_.empty() ? Seen{} : seen_.back();
  }
  void forgetRequests() {
    std::lock_guard lock(mu_);
    seen_.clear();
  }
  int connections() const { return server_.connectionsAccepted(); }
  FakeServer& server() { return server_; }
  const FakeServer& server() const { return server_; }

 private:
  void serve(const httplib::Request& req, httplib::Response& res);

  const Paths paths_;
  mutable std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::function<std::optional<Answer>(const Seen&)> hook_;
  std::function<Answer(const Seen&)> fallback_ = [](const Seen&) { return Answer{404, R"({"message":"Not Found"})"}; };
  std::vector<Seen> seen_;
  FakeServer server_;  // last: stops before the tables it serves from go away
};

}  // namespace testsupport
