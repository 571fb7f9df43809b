#include "internal/client/client.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>

#include "testsupport/test_home.hpp"
#include "testsupport/fake_server.hpp"

namespace tarn::client {
namespace {

namespace stdfs = std::filesystem;

struct Seen {
  std::string path, authorization, userAgent;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TARNHOLD_TOKEN", "secret-token", 1); }

  static void record(std::mutex& mu, std::vector<Seen>& into, const httplib::Request& req) {
    std::lock_guard lock(mu);
    into.push_back({req.path, req.get_header_value("Authorization"),
                    req.get_header_value("User-Agent")});
  }

  testsupport::TempHome home_;
  testsupport::EnvGuard token_{"TARNHOLD_TOKEN"};
};

TEST_F(ClientTest, SendsTheResolvedTokenAndUserAgentToTheBaseURL) {
  std::mutex mu;
  std::vector<Seen> seen;
  testsupport::FakeServer server([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      record(mu, seen, req);
      res.set_content("{}", "application/json");
    });
  });
  Options opts;
  opts.BaseURLOverride = server.baseURL() + "/api/";
  opts.UserAgent = "tarn";
  auto built = New(opts);
  ASSERT_TRUE(built) << built.error().message();
  EXPECT_EQ(built->Credentials.BaseURL, server.baseURL() + "/api");
  EXPECT_EQ(built->Credentials.Token, "secret-token");
  EXPECT_EQ(built->Credentials.LoginName, "");

  std::ostringstream body;
  auto resp = built->Client.do_("GET", "/user", body);
  ASSERT_TRUE(resp) << resp.error().message();
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/user");
  EXPECT_EQ(seen[0].authorization, "Bearer secret-token");
  EXPECT_EQ(seen[0].userAgent, "tarn");
}

TEST_F(ClientTest, TokenDoesNotFollowARedirectToAnotherHost) {
  std::mutex mu;
  std::vector<Seen> seen;
  testsupport::FakeServer other([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      record(mu, seen, req);
      res.set_content("{}", "application/json");
    });
  });
  testsupport::FakeServer api([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      // Same loopback address under another name: another host for the redirect policy.
      res.set_redirect("http://localhost:" + std::to_string(other.port()) + "/elsewhere");
    });
  });
  Options opts;
  opts.BaseURLOverride = api.baseURL();
  auto built = New(opts);
  ASSERT_TRUE(built) << built.error().message();
  std::ostringstream body;
  auto resp = built->Client.do_("GET", "/user", body);
  ASSERT_TRUE(resp) << resp.error().message();
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/elsewhere");
  EXPECT_EQ(seen[0].authorization, "");
}

TEST_F(ClientTest, ErrorsLeaveNoClient) {
  struct Case {
    Options opts;
    const char* want;
  } cases[] = {
      {Options{.BaseURLOverride = "api.example.com"},
       "tarnhold: base URL must include scheme and host"},
      {Options{.LoginName = "ghost"}, "login \"ghost\" not found"},
  };
  for (const auto& c : cases) {
    auto built = New(c.opts);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), c.want);
  }
  ::unsetenv("TARNHOLD_TOKEN");
  auto missing = New(Options{});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(auth::ErrMissingToken()));
}

}  // namespace
}  // namespace tarn::client
