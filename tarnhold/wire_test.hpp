// A loopback service for the operation tests: it records every request and answers each
// with the status and body last set.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/codec.hpp"
#include "tarnhold/client.hpp"
#include "testsupport/fake_service.hpp"

namespace tarnhold::wiretest {

using testsupport::Seen;

class Wire {
 public:
  Wire() {
    service_.hook([this](const Seen&) {
      std::lock_guard lock(mu_);
      return std::optional(testsupport::Answer{status_, body_});
    });
  }

  void answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<Seen> seen() const { return service_.requests(); }
  void clear() { service_.forgetRequests(); }
  Client client(std::ostream* debug = nullptr) const {
    std::vector<ClientOption> options{WithBaseURL(url()), WithToken("t")};
    if (debug != nullptr) options.push_back(WithDebug(debug));
    auto c = NewClient(options);
    EXPECT_TRUE(c);
    return c ? *c : Client{};
  }
  std::string url() const { return service_.server().baseURL(); }

 private:
  std::mutex mu_;
  int status_ = 200;
  std::string body_ = "{}";
  testsupport::FakeService service_;  // last: stops before the answer it serves goes away
};

// What a test compares: the compact JSON of an operation's result, "" for an operation
// without one, or the error text.
template <class T>
std::string outcome(const platform::Result<Reply<T>>& r) {
  if (!r) return "error: " + r.error().message();
  if constexpr (std::is_same_v<T, bool>) {
    return r->Value ? "true" : "false";
  } else {
    return platform::json::marshal(r->Value, false).value_or("<unencodable>");
  }
}
inline std::string outcome(const platform::Result<Response>& r) {
  return r ? "" : "error: " + r.error().message();
}

// One operation on the wire: what it sends and what it makes of the answer.
struct OpCase {
  const char* name;
  std::function<std::string(const Client&)> run;
  std::string method, target, body;  // on the wire; an empty body is none; no method: nothing sent
  std::string answer;                // what the service sends
  std::string result;                // outcome() of the call: compact JSON, "" or "error: ..."
  int status = 200;                  // of the answer
};

inline void runCases(Wire& wire, const std::vector<OpCase>& cases) {
  Client client = wire.client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wire.clear();
    wire.answer(c.status, c.answer);
    EXPECT_EQ(c.run(client), c.result);
    auto seen = wire.seen();
    if (c.method.empty()) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].target, c.target);
    EXPECT_EQ(seen[0].body, c.body);
    EXPECT_EQ(seen[0].contentType, c.body.empty() ? "" : "application/json");
  }
}

}  // namespace tarnhold::wiretest
