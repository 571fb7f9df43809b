/*
 * Checks how a raw HTTP answer becomes the client's own Response or error. The link and header
 * tests build an answer by hand and pass it through newResponse, while parseLinkRel,
 * parseErrorMessage and checkResponse are called directly. No Client or network takes part, so
 * each test sets just the headers, body or status it needs.
 */
#include <gtest/gtest.h>

#include "tarnhold/client.hpp"

namespace tarnhold {
namespace {

Response withLink(const std::string& link) {
  platform::http::Response http;
  http.statusCode = 200;
  http.headers.set("Link", link);
  return newResponse(http);
}

TEST(ParseLinkHeader, Relations) {
  struct Case {
    std::string link;
    int64_t first, prev, next, last;
  };
  // Zero means that the relation yielded no page. In the second row "per_page=5" must not be taken
  // for the page, so first is 1, and rel=prev counts without quotes or spaces.
  std::vector<Case> cases = {
      {R"(<https://h/x?page=3>; rel="next", <https://h/x?page=7>; rel="last")", 0, 0, 3, 7},
      {R"(<https://h/x?per_page=5&page=1>; rel="first",<https://h/x?page=2>;rel=prev)", 1, 2, 0, 0},
      // The first "page" value counts; a later part with the same relation wins.
      {R"(<https://h/x?page=4&page=9>; rel="next", <https://h/x?page=5>; rel="next")", 0, 0, 5, 0},
      // Skipped: no ";", no rel, a key that is not exactly rel, no page, a page that is no
      // number, an unknown relation.
      {R"(<https://h/x?page=2>, <https://h/x?page=2>; title="p", <https://h/x?page=2>; Rel="next")", 0, 0, 0, 0},
      {R"(<https://h/x>; rel="next", <https://h/x?page=two>; rel="last", <https://h/x?page=3>; rel="self")", 0, 0, 0, 0},
      {R"(<https://h/x?page=6>; type="text"; rel="last")", 0, 0, 0, 6},
      {"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Response r = withLink(c.link);
    EXPECT_EQ(r.FirstPage, c.first);
    EXPECT_EQ(r.PrevPage, c.prev);
    EXPECT_EQ(r.NextPage, c.next);
    EXPECT_EQ(r.LastPage, c.last);
  }
}

// The input is what follows the first ";" of a link part. The first rel piece with a value wins
// over a later one, quotes are dropped, and no usable piece gives an empty text.
TEST(ParseLinkRel, FirstRelPiece) {
  EXPECT_EQ(parseLinkRel(R"( rel="next" )"), "next");
  EXPECT_EQ(parseLinkRel(R"(a=b; rel=last; rel="first")"), "last");
  EXPECT_EQ(parseLinkRel("rel"), "");
  EXPECT_EQ(parseLinkRel("title=x"), "");
}

TEST(NewResponse, HeaderNumbers) {
  struct Case {
    std::string value;
    int64_t want;
  };
  // The whole text must be one signed 64-bit decimal, so "12a" gives 0 and not 12, and a leading
  // blank is not trimmed. One above INT64_MAX also gives 0 instead of being clamped.
  std::vector<Case> cases = {
      {"12", 12}, {"+7", 7}, {"-3", -3}, {"", 0}, {"12a", 0}, {" 12", 0},
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", 0},
  };
  for (const auto& c : cases) {
    platform::http::Response http;
    http.headers.set("x-total-count", c.value);
    http.headers.set("X-RateLimit-Reset", c.value);
    Response r = newResponse(http);
    EXPECT_EQ(r.TotalCount, c.want) << c.value;
    EXPECT_EQ(r.RateLimitReset, c.want) << c.value;
  }
}

TEST(NewResponse, IDsFallBackWhenEmpty) {
  platform::http::Response http;
  // The header is present but empty, which must count the same as missing.
  http.headers.set("X-Request-ID", "");
  http.headers.set("X-Tarnhold-Request-ID", "fallback");
  http.headers.set("X-Tarnhold-API-Version", "v2");
  Response r = newResponse(http);
  EXPECT_EQ(r.RequestID, "fallback");
  EXPECT_EQ(r.APIVersion, "v2");
}

TEST(ParseErrorMessage, Sources) {
  struct Case {
    std::string body, want;
  };
  // An empty or non-text value passes the turn to the next key, and an exact key beats a
  // differently cased one even when it comes later. If no key gives a text, or the body is not one
  // whole JSON object, the body itself is the message.
  std::vector<Case> cases = {
      {"", ""},
      {R"({"message":"m","error":"e"})", "m"},
      {R"({"message":"","error":"bad"})", "bad"},
      {R"({"detail":"d"})", "d"},
      {R"({"MESSAGE":"loud"})", "loud"},
      {R"({"Message":"folded","message":"exact"})", "exact"},
      {R"({"message":""})", R"({"message":""})"},
      {R"({"message":null,"error":["x"]})", R"({"message":null,"error":["x"]})"},
      {R"(["message"])", R"(["message"])"},
      {R"({"message":"m"} tail)", R"({"message":"m"} tail)"},
      {"<html>oops</html>", "<html>oops</html>"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseErrorMessage(c.body), c.want) << c.body;
}

TEST(CheckResponse, OnlyOutsideSuccessRange) {
  for (int status : {200, 201, 204, 299}) {
    Response r;
    r.statusCode = status;
    EXPECT_TRUE(checkResponse(r, "ignored")) << status;
  }
  // 199 and 300 sit right outside the accepted range of 200 to 299.
  for (int status : {199, 300, 304, 401}) {
    Response r;
    r.statusCode = status;
    r.status = std::to_string(status) + " X";
    auto err = checkResponse(r, "");
    // ASSERT ends the test here, since the lines below read an error that only a failed result
    // holds.
    ASSERT_FALSE(err) << status;
    EXPECT_EQ(err.error().message(), "tarnhold: " + r.status);
    EXPECT_TRUE(hasStatus(err.error(), status));
  }
}

}  // namespace
}  // namespace tarnhold
