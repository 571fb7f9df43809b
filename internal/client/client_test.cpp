/*
 * Runs client::New against loopback fake servers and with bad options. The successful cases build
 * a client, send a GET through it and read what the servers recorded; the failing ones check the
 * error that New returns. The fixture supplies a token through the environment, so a case needs to
 * set only the options it is about.
 */
#include "internal/client/client.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "testsupport/assert_ok.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::client {
namespace {

namespace stdfs = std::filesystem;

// Every request answered with an empty object.
std::optional<testsupport::Answer> emptyObject(const testsupport::Seen&) { return testsupport::Answer{200, "{}"}; }

class ClientTest : public ::testing::Test {
 protected:
  // The guard member is constructed before this runs, so it exists before the variable is
  // overwritten.
  void SetUp() override { ::setenv("TARNHOLD_TOKEN", "secret-token", 1); }

  testsupport::TempHome home_;
  testsupport::EnvGuard token_{"TARNHOLD_TOKEN"};
};

TEST_F(ClientTest, SendsTheResolvedTokenAndUserAgentToTheBaseURL) {
  testsupport::FakeService service;
  service.hook(emptyObject);
  const testsupport::FakeServer& server = service.server();
  Options opts;
  // The trailing slash is dropped: "/api/" is stored as "/api", so the path "/user" is requested
  // as "/api/user" without a doubled slash.
  opts.BaseURLOverride = server.baseURL() + "/api/";
  opts.UserAgent = "tarn";
  auto built = New(opts);
  ASSERT_OK(built);
  EXPECT_EQ(built->Credentials.BaseURL, server.baseURL() + "/api");
  EXPECT_EQ(built->Credentials.Token, "secret-token");
  EXPECT_EQ(built->Credentials.LoginName, "");

  std::ostringstream body;
  auto resp = built->Client.do_("GET", "/user", body);
  ASSERT_OK(resp);
  const auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/user");
  EXPECT_EQ(seen[0].authorization, "Bearer secret-token");
  EXPECT_EQ(seen[0].header("User-Agent"), "tarn");
}

TEST_F(ClientTest, TokenDoesNotFollowARedirectToAnotherHost) {
  testsupport::FakeService other;
  other.hook(emptyObject);
  testsupport::FakeService api;
  // Same loopback address under another name: another host for the redirect policy.
  const std::string elsewhere = "http://localhost:" + std::to_string(other.server().port()) + "/elsewhere";
  api.hook([&](const testsupport::Seen&) {
    return std::optional(testsupport::Answer{.status = 302, .headers = {{"Location", elsewhere}}});
  });
  Options opts;
  opts.BaseURLOverride = api.server().baseURL();
  auto built = New(opts);
  ASSERT_OK(built);
  std::ostringstream body;
  auto resp = built->Client.do_("GET", "/user", body);
  ASSERT_OK(resp);
  const auto seen = other.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/elsewhere");
  // The redirect itself is followed, but the request arrives without the bearer token.
  EXPECT_EQ(seen[0].authorization, "<none>");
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
  // The token is still set here, so each failure comes from the base URL or the login name alone.
  for (const auto& c : cases) {
    auto built = New(c.opts);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), c.want);
  }
  ::unsetenv("TARNHOLD_TOKEN");
  // Now the token variable is gone, and the error is matched by identity, not by its text.
  auto missing = New(Options{});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(auth::ErrMissingToken()));
}

}  // namespace
}  // namespace tarn::client
