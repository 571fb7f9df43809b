// A table of operations run against the loopback service: each case's request on the wire
// (method, target with its query, body and content type) and the outcome of its answer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarnhold/wire_test.hpp"

namespace tarnhold::opcases {

struct OpCase {
  const char* name;
  std::function<std::string(const Client&)> run;  // wiretest::outcome of the operation
  std::string method, target, body;                // on the wire; empty method: nothing sent
  std::string answer;                              // the service's body
  std::string result;                              // the outcome: compact JSON, "" or "error: ..."
  int status = 200;
};

inline void runCases(wiretest::Wire& wire, const std::vector<OpCase>& cases) {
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

}  // namespace tarnhold::opcases
