#include "platform/http/http.hpp"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(Headers, CanonicalNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"x-request-id", "X-Request-Id"},
      {"CONTENT-TYPE", "Content-Type"},
      {"x-ratelimit-remaining", "X-Ratelimit-Remaining"},
      {"etag", "Etag"},
      {"a--b", "A--B"},
      {"-x", "-X"},
      {"", ""},
      {"bad name", "bad name"},  // not a token: left alone
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Headers::canonical(in), want) << in;
}

TEST(Headers, LookupsIgnoreCase) {
  Headers h;
  h.add("link", "<a>; rel=\"next\"");
  h.add("Set-Cookie", "a=1");
  h.add("set-cookie", "b=2");
  h.add("X-Other", "x");
  EXPECT_EQ(h.get("LINK"), "<a>; rel=\"next\"");
  EXPECT_EQ(h.values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_TRUE(h.has("x-other"));
  EXPECT_EQ(h.get("missing"), "");
  EXPECT_TRUE(h.values("missing").empty());

  // set replaces every earlier value in place, keeping the others' order.
  h.set("SET-COOKIE", "c=3");
  ASSERT_EQ(h.entries().size(), 3u);
  EXPECT_EQ(h.entries()[1], (std::pair<std::string, std::string>{"Set-Cookie", "c=3"}));
  EXPECT_EQ(h.entries()[2].first, "X-Other");
  h.set("accept", "text/plain");
  EXPECT_EQ(h.entries().back(), (std::pair<std::string, std::string>{"Accept", "text/plain"}));

  h.remove("x-OTHER");
  EXPECT_FALSE(h.has("X-Other"));
  EXPECT_EQ(h.entries().size(), 3u);
}

TEST(Request, BodySizeCountsEveryPart) {
  Request r;
  r.body.push_back({.bytes = "abc"});
  r.body.push_back({.reader = std::make_shared<io::StringReader>("ignored length"), .size = 10});
  r.body.push_back({.bytes = ""});
  EXPECT_EQ(r.bodySize(), 13u);
}

TEST(ReserveBody, OnlyAStatedLengthWithinReason) {
  const struct {
    const char* contentLength;  // nullptr: no header
    size_t atLeast;
    size_t below;
  } cases[] = {
      {"100000", 100000, SIZE_MAX},
      {nullptr, 0, 1000},
      {"", 0, 1000},
      {"12ab", 0, 1000},
      {"-5", 0, 1000},
      {"67108864", 64u << 20, SIZE_MAX},
      {"67108865", 0, 1000},    // more than 64 MiB: grown as it arrives instead
      {"2147483648", 0, 1000},  // a peer's claim alone must not take 2 GiB
      {"99999999999999999999999", 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentLength ? c.contentLength : "<none>");
    Response head;
    if (c.contentLength) head.headers.add("Content-Length", c.contentLength);
    std::string body;
    reserveBody(body, head);
    EXPECT_GE(body.capacity(), c.atLeast);
    EXPECT_LT(body.capacity(), c.below);
  }
  // A body already begun keeps its room.
  Response head;
  head.headers.add("Content-Length", "100000");
  std::string body = "x";
  reserveBody(body, head);
  EXPECT_LT(body.capacity(), 1000u);
}

TEST(ReasonPhrase, KnownAndUnknownCodes) {
  EXPECT_EQ(reasonPhrase(200), "OK");
  EXPECT_EQ(reasonPhrase(404), "Not Found");
  EXPECT_EQ(reasonPhrase(422), "Unprocessable Entity");
  EXPECT_EQ(reasonPhrase(308), "Permanent Redirect");
  EXPECT_EQ(reasonPhrase(299), "");
  EXPECT_EQ(reasonPhrase(0), "");
}

}  // namespace
}  // namespace platform::http
