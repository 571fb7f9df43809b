/*
 * Checks that the server's counter counts TCP connections and not requests, for a client that
 * keeps its connection alive and for one that does not.
 */
#include "testsupport/fake_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

namespace testsupport {
namespace {

TEST(FakeServer, CountsConnectionsNotRequests) {
  FakeServer srv([](httplib::Server& s) {
    s.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("pong", "text/plain");
    });
  });
  {
    httplib::Client kept("127.0.0.1", srv.port());
    kept.set_keep_alive(true);
    for (int i = 0; i < 8; ++i) {  // more than httplib's default of 5 per connection
      auto res = kept.Get("/ping");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->body, "pong");
    }
  }
  EXPECT_EQ(srv.connectionsAccepted(), 1);

  httplib::Client fresh("127.0.0.1", srv.port());
  ASSERT_TRUE(fresh.Get("/ping"));
  ASSERT_TRUE(fresh.Get("/ping"));
  // The eight pings shared one connection, and the client without keep-alive opened one for each
  // of its two requests: 1 + 2 = 3.
  EXPECT_EQ(srv.connectionsAccepted(), 3);
  EXPECT_EQ(srv.baseURL(), "http://127.0.0.1:" + std::to_string(srv.port()));
}

}  // namespace
}  // namespace testsupport
