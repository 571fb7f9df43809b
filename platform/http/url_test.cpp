#include "platform/http/url.hpp"

#include <gtest/gtest.h>

#include "testsupport/assert_ok.hpp"

namespace platform::http {
namespace {

TEST(ParseURL, SplitsTheParts) {
  struct Case {
    std::string text;
    URL want;
    std::string hostname, port;
  };
  const Case cases[] = {
      {"https://api.example.com", {.scheme = "https", .host = "api.example.com"}, "api.example.com", ""},
      {"HTTP://u:p%40ss@Host.example:8443/api/v1?x=1&y=2#top",
       {.scheme = "http", .userinfo = "u:p%40ss", .host = "Host.example:8443", .path = "/api/v1",
        .rawQuery = "x=1&y=2", .fragment = "top"},
       "Host.example", "8443"},
      {"http://[::1]:8080/x", {.scheme = "http", .host = "[::1]:8080", .path = "/x"}, "::1", "8080"},
      {"http://[fe80::1]/", {.scheme = "http", .host = "[fe80::1]", .path = "/"}, "fe80::1", ""},
      // The raw form is kept only where the default escaping would write it otherwise.
      {"http://h/repos/a%2Fb/c%20d", {.scheme = "http", .host = "h", .path = "/repos/a/b/c d",
                                      .rawPath = "/repos/a%2Fb/c%20d"}, "h", ""},
      {"http://h/a%20b", {.scheme = "http", .host = "h", .path = "/a b"}, "h", ""},
      {"/relative/path?q", {.path = "/relative/path", .rawQuery = "q"}, "", ""},
      {"other", {.path = "other"}, "", ""},
      {"//cdn.example/x", {.host = "cdn.example", .path = "/x"}, "cdn.example", ""},
      {"foo:bar", {.scheme = "foo", .opaque = "bar"}, "", ""},
      {"mailto:someone@example.com", {.scheme = "mailto", .opaque = "someone@example.com"}, "", ""},
      {"ssh://git@host:2222/acme/tools", {.scheme = "ssh", .userinfo = "git", .host = "host:2222",
                                          .path = "/acme/tools"}, "host", "2222"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = parseURL(c.text);
    ASSERT_OK(u);
    EXPECT_EQ(u->scheme, c.want.scheme);
    EXPECT_EQ(u->userinfo, c.want.userinfo);
    EXPECT_EQ(u->host, c.want.host);
    EXPECT_EQ(u->path, c.want.path);
    EXPECT_EQ(u->rawPath, c.want.rawPath);
    EXPECT_EQ(u->rawQuery, c.want.rawQuery);
    EXPECT_EQ(u->fragment, c.want.fragment);
    EXPECT_EQ(u->opaque, c.want.opaque);
    EXPECT_EQ(u->hostname(), c.hostname);
    EXPECT_EQ(u->port(), c.port);
  }
}

TEST(ParseURL, RefusesMalformedText) {
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"http://h/a%zzb", R"(parse "http://h/a%zzb": invalid URL escape "%zz")"},
      {"http://h/a%2", R"(parse "http://h/a%2": invalid URL escape "%2")"},
      {":nothing", R"(parse ":nothing": missing protocol scheme)"},
      {"http://h:80x/", R"(parse "http://h:80x/": invalid port ":80x" after host)"},
      {"http://[::1/", R"(parse "http://[::1/": missing ']' in host)"},
      {"http://h\n/", R"(parse "http://h\n/": invalid control character in URL)"},
      {"http://a b/", R"(parse "http://a b/": invalid character " " in host name)"},
      {"http://us er@h/", R"(parse "http://us er@h/": invalid userinfo)"},
      {"a:b/c", ""},  // a scheme, fine
      {"1a:b/c", R"(parse "1a:b/c": first path segment in URL cannot contain colon)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = parseURL(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(u);
    } else {
      ASSERT_FALSE(u);
      EXPECT_EQ(u.error().message(), c.error);
    }
  }
}

TEST(URL, EscapedPathKeepsAValidRawForm) {
  struct Case {
    std::string path, rawPath, want;
  };
  const Case cases[] = {
      {"/repos/a/b", "/repos/a%2Fb", "/repos/a%2Fb"},
      {"/a b", "/a%20b", "/a%20b"},
      {"/a b", "", "/a%20b"},
      // A raw path that does not spell the path, or holds what a path cannot, is ignored.
      {"/other", "/a%2Fb", "/other"},
      {"/a b", "/a b", "/a%20b"},
      {"/{x}/ü", "", "/%7Bx%7D/%C3%BC"},
      {"/a,b;c=d@e:f$&+", "", "/a,b;c=d@e:f$&+"},
  };
  for (const auto& c : cases) {
    URL u{.path = c.path, .rawPath = c.rawPath};
    EXPECT_EQ(u.escapedPath(), c.want) << c.path << " / " << c.rawPath;
  }
}

TEST(URL, ToStringWritesTheStandardForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://h.example/api/repos/a%2Fb/pulls/1.diff", "https://h.example/api/repos/a%2Fb/pulls/1.diff"},
      {"http://u:p@h:81/x?q=1#f", "http://u:p@h:81/x?q=1#f"},
      {"http://h", "http://h"},
      {"foo:bar", "foo:bar"},
      {"/just/a/path?x", "/just/a/path?x"},
      {"http://h/a/../b", "http://h/a/../b"},  // never normalised
  };
  for (const auto& [in, want] : cases) {
    auto u = parseURL(in);
    ASSERT_TRUE(u) << in;
    EXPECT_EQ(u->toString(), want);
  }
  URL built{.scheme = "https", .host = "h", .path = "/a b/ü"};
  EXPECT_EQ(built.toString(), "https://h/a%20b/%C3%BC");
  URL relative{.path = "a:b"};
  EXPECT_EQ(relative.toString(), "./a:b");  // would read back as scheme "a" otherwise
}

TEST(ResolveReference, FollowsTheMergeRules) {
  const std::string base = "http://a.example/b/c/d;p?q";
  const std::pair<std::string, std::string> cases[] = {
      {"g", "http://a.example/b/c/g"},
      {"./g", "http://a.example/b/c/g"},
      {"g/", "http://a.example/b/c/g/"},
      {"/g", "http://a.example/g"},
      {"//other.example/x", "http://other.example/x"},
      {"https://secure.example/y", "https://secure.example/y"},
      {"?y", "http://a.example/b/c/d;p?y"},
      {"#s", "http://a.example/b/c/d;p?q#s"},
      {"", "http://a.example/b/c/d;p?q"},
      {"../g", "http://a.example/b/g"},
      {"../..", "http://a.example/"},
      {"../../../g", "http://a.example/g"},
      {"g/..", "http://a.example/b/c/"},
      {"/x%2Fy/z", "http://a.example/x%2Fy/z"},
  };
  auto b = parseURL(base);
  ASSERT_TRUE(b);
  for (const auto& [ref, want] : cases) {
    auto r = parseURL(ref);
    ASSERT_TRUE(r) << ref;
    EXPECT_EQ(resolveReference(*b, *r).toString(), want) << ref;
  }
}

TEST(Escaping, EachFunctionKeepsItsOwnSet) {
  const std::string all = "aZ09-_.~$&+:=@/,;? %#ü";
  EXPECT_EQ(pathSegmentEscape(all), "aZ09-_.~$&+:=@%2F%2C%3B%3F%20%25%23%C3%BC");
  EXPECT_EQ(pathEscape(all), "aZ09-_.~$&+:=@/,;%3F%20%25%23%C3%BC");
  EXPECT_EQ(queryEscape(all), "aZ09-_.~%24%26%2B%3A%3D%40%2F%2C%3B%3F+%25%23%C3%BC");
  EXPECT_EQ(pathSegmentEscape("a/b"), "a%2Fb");
  EXPECT_EQ(pathSegmentEscape(std::string_view("\0x", 2)), "%00x");
}

TEST(Escaping, UnescapeRejectsBadEscapes) {
  EXPECT_EQ(unescapePath("a%2Fb+c%20d").value(), "a/b+c d");
  EXPECT_EQ(unescapeQuery("a%2Fb+c").value(), "a/b c");
  EXPECT_EQ(unescapePath("%e2%82%ac").value(), "€");
  for (std::string bad : {"%", "a%g1", "%1", "x%%"}) {
    auto r = unescapePath(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().message().starts_with("invalid URL escape ")) << r.error().message();
  }
}

TEST(Query, EncodeSortsKeysAndKeepsValueOrder) {
  EXPECT_EQ(encodeQuery({}), "");
  EXPECT_EQ(encodeQuery({{"state", {"open"}}, {"Label", {"b", "a"}}, {"per_page", {"30"}}}),
            "Label=b&Label=a&per_page=30&state=open");
  EXPECT_EQ(encodeQuery({{"q", {"is:open label:\"x y\""}}, {"k&=", {""}}}),
            "k%26%3D=&q=is%3Aopen+label%3A%22x+y%22");
}

TEST(Query, ParseSkipsMalformedPieces) {
  auto v = parseQuery("page=3&per_page=30&page=4&flag&q=a+b%21&bad=%zz&semi=1;2&&=empty");
  EXPECT_EQ(v["page"], (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(v["per_page"], (std::vector<std::string>{"30"}));
  EXPECT_EQ(v["flag"], (std::vector<std::string>{""}));
  EXPECT_EQ(v["q"], (std::vector<std::string>{"a b!"}));
  EXPECT_EQ(v[""], (std::vector<std::string>{"empty"}));
  EXPECT_FALSE(v.contains("bad"));
  EXPECT_FALSE(v.contains("semi"));
  EXPECT_TRUE(parseQuery("").empty());
}

}  // namespace
}  // namespace platform::http
