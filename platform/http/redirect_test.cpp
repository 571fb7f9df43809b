/*
 * Checks the two steps taken for a redirect: building the follow-up request, then vetting it
 * against the requests already sent. The first tests feed redirectRequest a current request, a
 * status and a Location, and look at the URL, method, headers and body that come out. The last
 * ones hand defaultRedirectPolicy a next request with its history, which it may refuse or strip of
 * credentials in place. Expected error texts are compared whole, so a change of wording in the
 * code under test shows up here.
 */
#include "platform/http/redirect.hpp"

#include <gtest/gtest.h>

#include "testsupport/assert_ok.hpp"

namespace platform::http {
namespace {

// The body is held as bytes, not as a reader, so a 307 or 308 may send it again; its 7 bytes are
// the size the status table expects back.
Request postWithBody() {
  Request r;
  r.method = "POST";
  r.url = "https://h.example/api/items?x=1";
  r.headers.set("Content-Type", "application/json");
  r.headers.set("Authorization", "Bearer t");
  r.hasBody = true;
  r.body.push_back({.bytes = "{\"a\":1}"});
  return r;
}

TEST(RedirectRequest, RewritesMethodAndBodyByStatus) {
  struct Case {
    std::string method;
    int status;
    std::string wantMethod;
    bool keepsBody;
  };
  // Each row starts from the same request with a body, GET and HEAD included, so the rows with
  // false prove that the body and its Content-Type are really removed.
  const Case cases[] = {
      {"POST", 301, "GET", false}, {"POST", 302, "GET", false}, {"POST", 303, "GET", false},
      {"PUT", 303, "GET", false},  {"DELETE", 303, "GET", false}, {"HEAD", 303, "HEAD", false},
      {"GET", 301, "GET", false},  {"POST", 307, "POST", true},  {"PATCH", 308, "PATCH", true},
      // Other methods keep their meaning under 301/302, only without the body.
      {"DELETE", 302, "DELETE", false}, {"PUT", 301, "PUT", false}, {"PATCH", 302, "PATCH", false},
      {"HEAD", 301, "HEAD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status));
    Request cur = postWithBody();
    cur.method = c.method;
    // The Location is an absolute path, so it replaces both the path and the query: "x=1" of the
    // current URL must not come through.
    auto next = redirectRequest(cur, c.status, "/moved");
    ASSERT_OK(next);
    EXPECT_EQ(next->url, "https://h.example/moved");
    EXPECT_EQ(next->method, c.wantMethod);
    EXPECT_EQ(next->hasBody, c.keepsBody);
    EXPECT_EQ(next->bodySize(), c.keepsBody ? 7u : 0u);
    EXPECT_EQ(next->headers.has("Content-Type"), c.keepsBody);
    EXPECT_EQ(next->headers.get("Authorization"), "Bearer t");  // the policy decides on that
  }
}

TEST(RedirectRequest, ResolvesLocationAgainstTheCurrentURL) {
  Request cur;
  cur.url = "http://h.example/a/b/c";
  // "d" replaces the last segment "c"; "../x" merges to "/a/b/../x", where ".." takes "b" away;
  // "//cdn.example/f" takes only the scheme from the current URL.
  const std::pair<std::string, std::string> cases[] = {
      {"d", "http://h.example/a/b/d"},
      {"../x?y=1", "http://h.example/a/x?y=1"},
      {"https://other.example:8443/z", "https://other.example:8443/z"},
      {"//cdn.example/f", "http://cdn.example/f"},
  };
  for (const auto& [loc, want] : cases) {
    auto next = redirectRequest(cur, 302, loc);
    ASSERT_TRUE(next) << loc;
    EXPECT_EQ(next->url, want);
  }
  // "%zz" has no hex digits, so parsing the Location fails. The URL is quoted twice in the message
  // because parseURL and redirectRequest each wrap the error.
  auto bad = redirectRequest(cur, 302, "http://h/%zz");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            R"(failed to parse Location header "http://h/%zz": parse "http://h/%zz": invalid URL escape "%zz")");
}

TEST(RedirectRequest, StreamedBodyCannotBeResent) {
  Request cur = postWithBody();
  // One part with a reader is enough to refuse the whole body, even though the part before it is
  // plain bytes.
  cur.body.push_back({.reader = std::make_shared<io::StringReader>("xyz"), .size = 3});
  auto next = redirectRequest(cur, 307, "/again");
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().message(),
            "cannot follow 307 redirect: the request body was streamed and cannot be sent again");
  // Turning into a GET drops the body, so nothing needs resending.
  EXPECT_TRUE(redirectRequest(cur, 303, "/again"));
}

TEST(DefaultRedirectPolicy, StopsAfterTenRequests) {
  // Nine earlier requests are still under the limit; the tenth, added below, meets the check for
  // 10 or more.
  std::vector<Request> via(9);
  for (auto& r : via) r.url = "http://h/x";
  Request next;
  next.url = "http://h/x";
  EXPECT_TRUE(defaultRedirectPolicy(next, via));
  via.emplace_back().url = "http://h/x";
  auto refused = defaultRedirectPolicy(next, via);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "stopped after 10 redirects");
}

TEST(DefaultRedirectPolicy, DropsCredentialsOffOrigin) {
  struct Case {
    std::string from, to;
    bool kept;
  };
  const Case cases[] = {
      {"https://h.example/a", "https://h.example/b", true},
      {"https://h.example/a", "https://H.EXAMPLE/b", true},
      {"https://h.example:8443/a", "https://h.example:8443/b", true},
      {"https://h.example/a", "http://h.example/b", false},
      {"https://h.example/a", "https://other.example/b", false},
      {"https://h.example/a", "https://h.example:8443/b", false},
      {"http://127.0.0.1:8080/a", "http://localhost:8080/b", false},
      {"https://h.example/a", "https://sub.h.example/b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    std::vector<Request> via(1);
    via[0].url = c.from;
    Request next;
    next.url = c.to;
    next.headers.set("Authorization", "Bearer t");
    next.headers.set("Proxy-Authorization", "Basic p");
    next.headers.set("Cookie", "s=1");
    // Accept carries no credentials and must survive in every row, which shows that only the
    // chosen headers are removed.
    next.headers.set("Accept", "text/plain");
    // Dropping credentials is not a refusal: the policy succeeds either way and edits the request
    // it was given.
    ASSERT_TRUE(defaultRedirectPolicy(next, via));
    EXPECT_EQ(next.headers.has("Authorization"), c.kept);
    EXPECT_EQ(next.headers.has("Proxy-Authorization"), c.kept);
    EXPECT_EQ(next.headers.has("Cookie"), c.kept);
    EXPECT_EQ(next.headers.get("Accept"), "text/plain");
  }
}

}  // namespace
}  // namespace platform::http
