#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/http/http.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/raw_server.hpp"
#include "testsupport/seccomp.hpp"
#include "testsupport/test_home.hpp"

namespace platform::http {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing::Not;

using testsupport::Answer;
using testsupport::FakeService;
using testsupport::Seen;

// The answer of a service that only records.
Answer ok() { return {.body = "ok", .contentType = "text/plain"}; }

Request request(std::string method, std::string url) {
  Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  return r;
}

BodyPart bytes(std::string s) { return BodyPart{.bytes = std::move(s)}; }
BodyPart streamed(std::string s) {
  auto size = s.size();
  return BodyPart{.reader = std::make_shared<io::StringReader>(std::move(s)), .size = size};
}

TEST(DefaultClient, SendsTheRequestAsBuilt) {
  struct Case {
    std::string name, method, path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<BodyPart> body;
    std::string wantMethod, wantBody;
    std::map<std::string, std::string> wantHeaders;  // "<none>": must be absent
  };
  const std::string absent = "<none>";
  const Case cases[] = {
      {"get with query and headers", "GET", "/x?a=1&b=two%20words",
       {{"x-request-id", "abc"}, {"Accept", "application/vnd.tarnhold.object+json;version=latest"}}, {},
       "GET", "",
       {{"X-Request-Id", "abc"}, {"Accept", "application/vnd.tarnhold.object+json;version=latest"},
        {"Content-Type", absent}, {"Content-Length", absent}, {"User-Agent", absent},
        {"Expect", absent}, {"Accept-Encoding", absent}}},
      {"no Accept unless asked", "GET", "/x", {}, {}, "GET", "", {{"Accept", absent}}},
      {"user agent only when given", "GET", "/x", {{"User-Agent", "tarn"}}, {}, "GET", "",
       {{"User-Agent", "tarn"}}},
      {"bodiless post", "POST", "/p", {}, {}, "POST", "",
       {{"Content-Type", absent}, {"Content-Length", "0"}, {"Expect", absent}}},
      {"bodiless put", "PUT", "/p", {}, {}, "PUT", "", {{"Content-Type", absent}, {"Content-Length", "0"}}},
      {"bodiless delete", "DELETE", "/d", {}, {}, "DELETE", "",
       {{"Content-Type", absent}, {"Content-Length", absent}}},
      {"delete with a json body", "DELETE", "/d", {{"Content-Type", "application/json"}},
       {bytes(R"({"ids":[1,2]})")}, "DELETE", R"({"ids":[1,2]})",
       {{"Content-Type", "application/json"}, {"Content-Length", "13"}}},
      {"parts in order with exact length", "PATCH", "/p", {{"Content-Type", "text/plain"}},
       {bytes("one,"), streamed("two,"), bytes(""), streamed(std::string(70000, 'x'))}, "PATCH",
       "one,two," + std::string(70000, 'x'),
       {{"Content-Length", "70008"}, {"Transfer-Encoding", absent}, {"Expect", absent}}},
      {"post with body but no type", "POST", "/p", {}, {bytes("raw")}, "POST", "raw",
       {{"Content-Type", absent}, {"Content-Length", "3"}}},
      {"framing comes from the body", "POST", "/p", {{"Content-Length", "999"}, {"Transfer-Encoding", "chunked"}},
       {bytes("abc")}, "POST", "abc", {{"Content-Length", "3"}, {"Transfer-Encoding", absent}}},
      {"other method tokens", "OPTIONS", "/o", {}, {}, "OPTIONS", "", {}},
      {"dot segments sent as they are", "GET", "/a/../b/./c", {}, {}, "GET", "", {}},
      {"escaped slash kept", "GET", "/repos/a%2Fb/contents/x%20y", {}, {}, "GET", "", {}},
  };
  FakeService server;
  server.otherwise(ok());
  auto client = newDefaultClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = request(c.method, server.url(c.path));
    for (const auto& [k, v] : c.headers) r.headers.add(k, v);
    r.body = c.body;
    r.hasBody = !c.body.empty();
    auto resp = client->Do(std::move(r));
    ASSERT_OK(resp);
    EXPECT_EQ(resp->statusCode, 200);
    Seen seen = server.last();
    EXPECT_EQ(seen.method, c.wantMethod);
    EXPECT_EQ(seen.target, c.path);
    EXPECT_EQ(seen.body, c.wantBody);
    for (const auto& [name, want] : c.wantHeaders) EXPECT_EQ(seen.header(name), want) << name;
  }
}

TEST(DefaultClient, HeadGetsHeadersWithoutBody) {
  FakeService server;
  server.otherwise({.body = "not sent for HEAD", .headers = {{"X-Total-Count", "7"}}, .contentType = "text/plain"});
  auto resp = newDefaultClient()->Do(request("HEAD", server.url("/h")));
  ASSERT_OK(resp);
  EXPECT_EQ(server.last().method, "HEAD");
  EXPECT_EQ(resp->headers.get("x-total-count"), "7");
  EXPECT_EQ(resp->body, "");
}

// A reader that gives `good` bytes, then fails or ends early.
class BrokenReader : public io::Reader {
 public:
  BrokenReader(size_t good, bool fails) : good_(good), fails_(fails) {}
  Result<size_t> read(char* buf, size_t n) override {
    if (sent_ < good_) {
      size_t k = std::min(n, good_ - sent_);
      std::memset(buf, 'r', k);
      sent_ += k;
      return k;
    }
    if (fails_) return fail("read upload.bin: input/output error");
    return 0;
  }

 private:
  size_t good_, sent_ = 0;
  bool fails_;
};

TEST(DefaultClient, BodyReaderFailureAbortsTheRequest) {
  struct Case {
    std::string name;
    bool fails;
    std::string wantError;
  };
  const Case cases[] = {
      {"read error", true, "read upload.bin: input/output error"},
      {"short read", false, "request body ended after 100000 of 200000 bytes"},
  };
  FakeService server;
  server.otherwise(ok());
  auto client = newDefaultClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = request("POST", server.url("/upload"));
    r.hasBody = true;
    r.body = {bytes("head"), BodyPart{.reader = std::make_shared<BrokenReader>(100000, c.fails), .size = 200000}};
    auto resp = client->Do(std::move(r));
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(), c.wantError);
    EXPECT_EQ(resp.error().as<NetworkError>(), nullptr);  // the reader's own error
    EXPECT_TRUE(server.requests().empty()) << "the server saw a complete request";
  }
  // The client is still usable afterwards.
  auto ok = client->Do(request("GET", server.url("/after")));
  ASSERT_OK(ok);
  EXPECT_EQ(server.last().target, "/after");
}

// A reader whose read runs out of memory.
class StarvedReader : public io::Reader {
 public:
  Result<size_t> read(char*, size_t) override { throw std::bad_alloc(); }
};

// An allocation failure inside one of curl's callbacks is the request's error, worded as the
// program words it everywhere else (std::bad_alloc's own text is its class's name).
TEST(DefaultClient, AllocationFailureInACallbackReadsOutOfMemory) {
  struct Case {
    std::string name;
    std::vector<BodyPart> body;
    BodyHandler onBody;
  };
  const Case cases[] = {
      {"request body reader", {BodyPart{.reader = std::make_shared<StarvedReader>(), .size = 10}}, {}},
      {"response body handler", {}, [](const Response&, std::string_view) -> Result<> { throw std::bad_alloc(); }},
  };
  FakeService server;
  server.otherwise(ok());
  auto client = newDefaultClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = request(c.body.empty() ? "GET" : "POST", server.url("/x"));
    r.hasBody = !c.body.empty();
    r.body = c.body;
    auto resp = client->Do(std::move(r), c.onBody);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(), "out of memory");
  }
}

TEST(DefaultClient, ReusesOneConnection) {
  FakeService server;
  server.hook([](const Seen& req) -> std::optional<Answer> {
    return Answer{200, R"([{"id":1}])", {{"Link", "<" + req.target + ">; rel=\"next\""}}};
  });
  auto client = newDefaultClient();
  auto sameTransport = client->withRedirectPolicy(defaultRedirectPolicy);
  for (int page = 1; page <= 100; ++page) {
    auto& c = page % 2 ? client : sameTransport;
    auto resp = c->Do(request("GET", server.url("/items?page=" + std::to_string(page))));
    ASSERT_OK(resp);
    ASSERT_EQ(resp->body, R"([{"id":1}])");
  }
  EXPECT_EQ(server.requests().size(), 100u);
  EXPECT_EQ(server.connections(), 1);

  // Another client has its own connections.
  ASSERT_TRUE(newDefaultClient()->Do(request("GET", server.url("/other"))));
  EXPECT_EQ(server.connections(), 2);
}

TEST(DefaultClient, ResponseCarriesStatusAndHeaders) {
  const testsupport::Headers headers = {{"x-request-id", "r-1"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  FakeService server;
  server.answer("GET /missing", 404, R"({"message":"nope"})", headers);
  server.answer("GET /none", 204, "", headers);
  server.otherwise({200, "", headers});
  struct Case {
    std::string path;
    int code;
    std::string status, body;
  };
  const Case cases[] = {
      {"/missing", 404, "404 Not Found", R"({"message":"nope"})"},
      {"/none", 204, "204 No Content", ""},
      {"/empty", 200, "200 OK", ""},
  };
  auto client = newDefaultClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int chunks = 0;
    auto resp = client->Do(request("GET", server.url(c.path)), [&](const Response&, std::string_view) -> Result<> {
      ++chunks;
      return {};
    });
    ASSERT_OK(resp);
    EXPECT_EQ(resp->statusCode, c.code);
    EXPECT_EQ(resp->status, c.status);
    EXPECT_EQ(resp->proto, "HTTP/1.1");
    EXPECT_EQ(chunks > 0, !c.body.empty());
    EXPECT_EQ(resp->body, "");  // the handler took it
    auto names = resp->headers.entries();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](auto& e) { return e.first == "X-Request-Id"; }));
    EXPECT_EQ(resp->headers.values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));

    auto collected = client->Do(request("GET", server.url(c.path)));
    ASSERT_TRUE(collected);
    EXPECT_EQ(collected->body, c.body);
  }
}

// A server that answers each connection with one canned text, for status lines httplib
// cannot produce.
class CannedServer {
 public:
  explicit CannedServer(std::string answer)
      : server_([answer = std::move(answer)](testsupport::RawConnection& c) { c.send(answer); }) {}
  std::string url() const { return server_.baseURL() + "/"; }
  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  // The head of the first request.
  std::string received() const {
    auto heads = server_.requests();
    return heads.empty() ? "" : heads.front();
  }

 private:
  testsupport::RawServer server_;
};

TEST(DefaultClient, StatusTextFromTheStatusLine) {
  struct Case {
    std::string statusLine;
    int code;
    std::string status, proto;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 Fine Thanks", 200, "200 Fine Thanks", "HTTP/1.1"},
      {"HTTP/1.1 404", 404, "404 Not Found", "HTTP/1.1"},  // no phrase: the table's
      {"HTTP/1.0 299 ", 299, "299", "HTTP/1.0"},
      {"HTTP/1.1 422 Unprocessable Entity", 422, "422 Unprocessable Entity", "HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusLine);
    CannedServer server(c.statusLine +
                        "\r\nX-Folded: one\r\n  two\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    auto resp = newDefaultClient()->Do(request("GET", server.url()));
    ASSERT_OK(resp);
    EXPECT_EQ(resp->statusCode, c.code);
    EXPECT_EQ(resp->status, c.status);
    EXPECT_EQ(resp->proto, c.proto);
    EXPECT_EQ(resp->headers.get("X-Folded"), "one two");
    EXPECT_EQ(resp->body, "ok");
  }
}

// The exact head on the wire: nothing of curl's own beyond Host and the framing.
TEST(DefaultClient, SendsNoHeadersOfItsOwn) {
  CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  Request r = request("POST", server.url() + "x");
  r.headers.set("X-Empty", "");
  r.headers.set("User-Agent", "tarn");
  ASSERT_TRUE(newDefaultClient()->Do(std::move(r)));
  EXPECT_EQ(server.received(), "POST /x HTTP/1.1\r\nHost: " + server.host() +
                                   "\r\nX-Empty:\r\nUser-Agent: tarn\r\nContent-Length: 0\r\n\r\n");
}

TEST(DefaultClient, InterimAnswerDoesNotLeakIntoTheFinalHead) {
  CannedServer server(
      "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n"
      "HTTP/1.1 201 Created\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndone");
  auto resp = newDefaultClient()->Do(request("GET", server.url()));
  ASSERT_OK(resp);
  EXPECT_EQ(resp->status, "201 Created");
  EXPECT_FALSE(resp->headers.has("X-Interim"));
  EXPECT_EQ(resp->body, "done");
}

TEST(DefaultClient, StreamsLargeBodiesToTheHandler) {
  constexpr size_t kTotal = 64u << 20;
  constexpr size_t kChunk = 1u << 16;
  FakeService server;
  server.otherwise({.provide = [](httplib::Response& res) {
    res.set_header("X-Kind", "log");
    res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
      static const std::string block(kChunk, 'z');
      if (offset >= kTotal) {
        sink.done();
        return true;
      }
      return sink.write(block.data(), block.size());
    });
  }});
  size_t seen = 0;
  size_t largest = 0;
  auto resp = newDefaultClient()->Do(request("GET", server.url("/log")),
                                     [&](const Response& head, std::string_view chunk) -> Result<> {
                                       EXPECT_EQ(head.statusCode, 200);
                                       EXPECT_EQ(head.headers.get("X-Kind"), "log");
                                       seen += chunk.size();
                                       largest = std::max(largest, chunk.size());
                                       return {};
                                     });
  ASSERT_OK(resp);
  EXPECT_EQ(seen, kTotal);
  EXPECT_LE(largest, 1u << 20);  // chunks as they arrive, never the whole body
  EXPECT_TRUE(resp->body.empty());
}

// GET /big: 256 MiB, more than any test reads of it.
void serveBig(FakeService& server) {
  server.answer("GET /big", {.provide = [](httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= (256u << 20)) {
        sink.done();
        return true;
      }
      static const std::string block(1 << 16, 'a');
      return sink.write(block.data(), block.size());
    });
  }});
}

TEST(DefaultClient, HandlerErrorAbortsTheTransfer) {
  FakeService server;
  server.otherwise({});
  serveBig(server);
  auto client = newDefaultClient();
  size_t seen = 0;
  auto resp = client->Do(request("GET", server.url("/big")), [&](const Response&, std::string_view chunk) -> Result<> {
    seen += chunk.size();
    if (seen > 100000) return fail("write out.bin: no space left on device");
    return {};
  });
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "write out.bin: no space left on device");
  EXPECT_LT(seen, 256u << 20);
  EXPECT_TRUE(client->Do(request("GET", server.url("/next"))));
}

// A body past the limit of what is held is said as a network error of the request, and the
// connection, with the rest of that body on it, is not used again.
TEST(DefaultClient, BodyTooLargeNamesTheRequest) {
  FakeService server;
  server.otherwise({});
  serveBig(server);
  auto client = newDefaultClient();
  auto resp = client->Do(request("GET", server.url("/big")), [](const Response&, std::string_view) -> Result<> {
    return fail(ErrBodyTooLarge());
  });
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "Get \"" + server.url("/big") + "\": response body too large: more than 1 GiB");
  EXPECT_NE(resp.error().as<NetworkError>(), nullptr);
  EXPECT_TRUE(resp.error().is(ErrBodyTooLarge()));
  ASSERT_TRUE(client->Do(request("GET", server.url("/next"))));
  EXPECT_EQ(server.connections(), 2);
}

// Redirect routes: /to?status=S&location=L answers S with Location L and a body of its own;
// /chain/N redirects N times before "final".
std::optional<Answer> redirectRoutes(const Seen& req) {
  if (req.path == "/to") {
    return Answer{.status = std::stoi(req.query("status")),
                  .body = "redirect body",
                  .headers = {{"Location", req.query("location")}, {"X-Hop", "yes"}},
                  .contentType = "text/plain"};
  }
  if (req.path.starts_with("/chain/")) {
    int left = std::stoi(req.path.substr(7));
    if (left > 0) return Answer{302, "", {{"Location", "/chain/" + std::to_string(left - 1)}}};
  }
  return Answer{.body = "final", .contentType = "text/plain"};
}

// A service answering with the redirect routes.
struct RedirectService : FakeService {
  RedirectService() { hook(redirectRoutes); }
};

std::string redirectVia(const FakeService& server, int status, const std::string& location) {
  return server.url("/to?status=" + std::to_string(status) + "&location=" + location);
}

TEST(DefaultClient, RedirectMethodsAndBodies) {
  struct Case {
    std::string method;
    int status;
    std::string wantMethod, wantBody;
    bool wantType;
  };
  const Case cases[] = {
      {"POST", 303, "GET", "", false},   {"POST", 302, "GET", "", false},
      {"POST", 301, "GET", "", false},   {"PUT", 303, "GET", "", false},
      {"DELETE", 301, "DELETE", "", false}, {"PATCH", 302, "PATCH", "", false},
      {"POST", 307, "POST", "{}", true}, {"PUT", 308, "PUT", "{}", true},
  };
  RedirectService server;
  auto client = newDefaultClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status));
    Request r = request(c.method, redirectVia(server, c.status, "/result"));
    r.headers.set("Content-Type", "application/json");
    r.hasBody = true;
    r.body = {bytes("{}")};
    std::string got;
    auto resp = client->Do(std::move(r), [&](const Response&, std::string_view chunk) -> Result<> {
      got += chunk;
      return {};
    });
    ASSERT_OK(resp);
    EXPECT_EQ(got, "final");  // the redirect's own body never reaches the handler
    EXPECT_FALSE(resp->headers.has("X-Hop"));
    Seen last = server.last();
    EXPECT_EQ(last.target, "/result");
    EXPECT_EQ(last.method, c.wantMethod);
    EXPECT_EQ(last.body, c.wantBody);
    EXPECT_EQ(last.header("Content-Type") != "<none>", c.wantType);
  }
  auto collected = client->Do(request("GET", redirectVia(server, 302, "/result")));
  ASSERT_TRUE(collected);
  EXPECT_EQ(collected->body, "final");
}

TEST(DefaultClient, RedirectWithoutLocationIsTheAnswer) {
  RedirectService server;
  for (int status : {301, 302, 307}) {
    SCOPED_TRACE(status);
    auto before = server.requests().size();
    auto resp = newDefaultClient()->Do(request("GET", redirectVia(server, status, "")));
    ASSERT_OK(resp);
    EXPECT_EQ(resp->statusCode, status);
    EXPECT_EQ(resp->body, "redirect body");
    EXPECT_EQ(server.requests().size(), before + 1);
  }
}

TEST(DefaultClient, RedirectToAnotherHostDropsCredentials) {
  RedirectService first, second;
  struct Case {
    std::string name, location;
    const FakeService* lands;
    bool kept;
  };
  // 127.0.0.1 and localhost are different hosts, whatever they resolve to.
  const Case cases[] = {
      {"same host", "/landing", &first, true},
      {"same host, absolute", first.url("/landing"), &first, true},
      {"other port", second.url("/landing"), &second, false},
      {"other host name", "http://localhost:" + std::to_string(first.server().port()) + "/landing", &first, false},
  };
  auto client = newDefaultClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = request("GET", redirectVia(first, 302, c.location));
    r.headers.set("Authorization", "Bearer secret");
    r.headers.set("Cookie", "session=1");
    r.headers.set("X-Other", "kept");
    auto resp = client->Do(std::move(r));
    ASSERT_OK(resp);
    Seen landed = c.lands->last();
    EXPECT_EQ(landed.target, "/landing");
    EXPECT_EQ(landed.header("Authorization") != "<none>", c.kept);
    EXPECT_EQ(landed.header("Cookie") != "<none>", c.kept);
    EXPECT_EQ(landed.header("X-Other"), "kept");
  }
}

TEST(DefaultClient, RedirectLimit) {
  RedirectService server;
  auto client = newDefaultClient();
  auto nine = client->Do(request("GET", server.url("/chain/9")));
  ASSERT_OK(nine);
  EXPECT_EQ(nine->body, "final");
  EXPECT_EQ(server.requests().size(), 10u);

  auto ten = client->Do(request("GET", server.url("/chain/10")));
  ASSERT_FALSE(ten);
  EXPECT_EQ(ten.error().message(), "Get \"" + server.url("/chain/1") + "\": stopped after 10 redirects");
  EXPECT_NE(ten.error().as<NetworkError>(), nullptr);
  EXPECT_EQ(server.requests().size(), 20u);
}

TEST(DefaultClient, RedirectPolicyCopyLeavesTheOriginal) {
  RedirectService server;
  auto client = newDefaultClient();
  std::vector<std::string> asked;
  const Error refusal = Error::sentinel("redirects are not allowed here");
  auto strict = client->withRedirectPolicy([&](Request& next, const std::vector<Request>& via) -> Result<> {
    asked.push_back(next.url + " after " + std::to_string(via.size()));
    return fail(refusal);
  });
  auto refused = strict->Do(request("GET", server.url("/chain/1")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Get \"" + server.url("/chain/1") + "\": redirects are not allowed here");
  EXPECT_NE(refused.error().as<NetworkError>(), nullptr);
  EXPECT_TRUE(refused.error().is(refusal));  // the policy's own error stays in the chain
  EXPECT_EQ(asked, (std::vector<std::string>{server.url("/chain/0") + " after 1"}));
  // The copy reports its own check, so a caller can wrap it in another.
  Request probe = request("GET", server.url("/x"));
  ASSERT_TRUE(strict->redirectPolicy());
  EXPECT_TRUE(strict->redirectPolicy()(probe, {}).error().is(refusal));
  ASSERT_TRUE(client->redirectPolicy());
  EXPECT_TRUE(client->redirectPolicy()(probe, {}));

  auto followed = client->Do(request("GET", server.url("/chain/1")));
  ASSERT_OK(followed);
  EXPECT_EQ(followed->body, "final");
  EXPECT_EQ(server.connections(), 1);  // both share one transport
}

TEST(DefaultClient, FailuresAreNetworkErrors) {
  RedirectService server;
  struct Case {
    std::string name;
    Request req;
    std::string wantMessage;  // "" where the text is curl's own; ending in "…", the start
  };
  Request injected = request("GET", "http://127.0.0.1:1/x");
  injected.headers.set("X-Evil", "a\r\nHost: elsewhere");
  Request streamedPost = request("POST", redirectVia(server, 307, "/result"));
  streamedPost.hasBody = true;
  streamedPost.body = {streamed("data")};
  const std::string withoutScheme = "localhost:" + std::to_string(server.server().port()) + "/result";
  const Case cases[] = {
      // curl's own words say more than its code's text.
      {"connection refused", request("GET", "http://127.0.0.1:1/x"),
       R"(Get "http://127.0.0.1:1/x": Failed to connect to 127.0.0.1 port 1 …)"},
      {"password kept out of messages", request("POST", "http://me:secret@127.0.0.1:1/x"),
       R"(Post "http://me:***@127.0.0.1:1/x": Failed to connect to 127.0.0.1 port 1 …)"},
      {"blank in url", request("GET", "http://127.0.0.1:1/a b"), ""},
      {"not http", request("GET", "file:///etc/hostname"), ""},
      {"bad method", request("GE T", "http://127.0.0.1:1/x"), R"(Ge t "http://127.0.0.1:1/x": invalid method "GE T")"},
      {"header injection", injected, R"(Get "http://127.0.0.1:1/x": invalid header field value for "X-Evil")"},
      {"streamed body on 307", streamedPost,
       "Post \"" + streamedPost.url +
           "\": cannot follow 307 redirect: the request body was streamed and cannot be sent again"},
      {"redirect to another protocol", request("GET", redirectVia(server, 302, "file:///etc/hostname")), ""},
      // Without a scheme nothing is sent, not even to a host that would answer under http://.
      {"no scheme", request("GET", "localhost/d/7.diff"), R"(Get "localhost/d/7.diff": unsupported protocol scheme "")"},
      {"host and port without scheme", request("GET", withoutScheme),
       "Get \"" + withoutScheme + "\": unsupported protocol scheme \"localhost\""},
      {"no host", request("GET", "http:///result"), R"(Get "http:///result": no host in request URL)"},
  };
  auto client = newDefaultClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resp = client->Do(c.req);
    ASSERT_FALSE(resp);
    ASSERT_NE(resp.error().as<NetworkError>(), nullptr) << resp.error().message();
    EXPECT_THAT(resp.error().message(), Not(HasSubstr("secret")));
    if (c.wantMessage.ends_with("…")) {
      EXPECT_THAT(resp.error().message(), StartsWith(c.wantMessage.substr(0, c.wantMessage.size() - 3)));
    } else if (!c.wantMessage.empty()) {
      EXPECT_EQ(resp.error().message(), c.wantMessage);
    }
  }
  for (const auto& seen : server.requests()) EXPECT_NE(seen.target, "/result");
}

TEST(DefaultClient, CancelAbortsWithTheCancelledError) {
  std::atomic<bool> release{false};
  FakeService server;
  server.otherwise({.provide = [&](httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      // Trickles until the client has gone away.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return !release.load() && sink.write("x", 1);
    });
  }});
  auto client = newDefaultClient();

  Request early = request("GET", server.url("/never"));
  early.cancel = std::make_shared<std::atomic<bool>>(true);
  auto before = client->Do(early);
  ASSERT_FALSE(before);
  EXPECT_TRUE(before.error().is(ErrCancelled()));
  EXPECT_TRUE(server.requests().empty());

  Request midway = request("GET", server.url("/slow"));
  midway.cancel = std::make_shared<std::atomic<bool>>(false);
  auto flag = midway.cancel;
  auto during = client->Do(midway, [&](const Response&, std::string_view) -> Result<> {
    flag->store(true);
    return {};
  });
  release = true;
  ASSERT_FALSE(during);
  EXPECT_TRUE(during.error().is(ErrCancelled())) << during.error().message();
}

TEST(DefaultClient, LoopbackNeverGoesThroughAProxy) {
  FakeService proxy, target;
  proxy.otherwise(ok());
  target.otherwise(ok());
  testsupport::EnvGuard upper("HTTP_PROXY"), lower("http_proxy"), noUpper("NO_PROXY"), noLower("no_proxy");
  for (const char* name : {"http_proxy", "NO_PROXY", "no_proxy"}) unsetenv(name);
  setenv("HTTP_PROXY", proxy.url("").c_str(), 1);
  auto client = newDefaultClient();
  auto direct = client->Do(request("GET", target.url("/direct")));
  // A proxied request reaches the proxy with the absolute URL as its target.
  auto proxied = client->Do(request("GET", "http://tarn-proxy-test.invalid/via?x=1"));
  ASSERT_OK(direct);
  EXPECT_EQ(target.last().target, "/direct");
  ASSERT_OK(proxied);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.last().target, "http://tarn-proxy-test.invalid/via?x=1");
}

#ifndef _WIN32
// On Windows: none; libcurl is linked in there, and every DefaultClient test runs on it.
TEST(DefaultClientDeathTest, LoadsLibcurlOnlyAtTheFirstRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, nothing loaded yet
  EXPECT_EXIT(
      {
        auto client = newDefaultClient();
        bool loadedEarly = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr;
        (void)client->Do(request("GET", "http://127.0.0.1:1/"));
        bool loadedLater = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr;
        std::exit(!loadedEarly && loadedLater ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

#ifdef __linux__
// On Windows: none; no limit there refuses a thread while memory lasts.
// A resolver thread refused by a limit on tasks, as in a pids cgroup at its limit, is an error
// of its own; an address, which curl needs no thread for, fails as it would anyway, also on the
// handle the refused lookup left.
TEST(DefaultClientDeathTest, ResolverThreadRefusedIsAThreadLimit) {
  if (const std::string missing = testsupport::taskRefusalMissing(); !missing.empty()) GTEST_SKIP() << missing;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string url;
    std::string want;  // ending in "…", the start
  };
  const Case cases[] = {
      {"http://tarn-thread-test.invalid:1/x",
       R"(Get "http://tarn-thread-test.invalid:1/x": cannot start a thread: process or thread limit reached)"},
      {"http://127.0.0.1:1/x", R"(Get "http://127.0.0.1:1/x": Failed to connect to 127.0.0.1 port 1 …)"},
  };
  EXPECT_EXIT(
      {
        if (!testsupport::refuseNewTasks()) ::_exit(2);
        auto client = newDefaultClient();
        int wrong = 0;
        for (const auto& c : cases) {
          auto resp = client->Do(request("GET", c.url));
          const std::string got = resp ? "a response" : resp.error().message();
          const bool network = !resp && resp.error().as<NetworkError>() != nullptr;
          const bool matches = c.want.ends_with("…") ? got.starts_with(c.want.substr(0, c.want.size() - 3)) : got == c.want;
          if (!network || !matches) {
            std::fprintf(stderr, "%s: %s\n", c.url.c_str(), got.c_str());
            ++wrong;
          }
        }
        // Not exit: the sanitizers' check at exit starts a task of its own.
        ::_exit(wrong);
      },
      testing::ExitedWithCode(0), "");
}
#endif


namespace hostile {

using testsupport::RawConnection;
using testsupport::rawHead;
using testsupport::RawServer;

bool asks(RawConnection& c, std::string_view path) {
  return c.request().starts_with("GET " + std::string(path) + " ");
}

// Answers whose framing or head is broken are transport errors, never a short "success".
TEST(DefaultClientHostile, BrokenAnswersAreNetworkErrors) {
  struct Case {
    std::string name;
    RawServer::Script script;
    std::string want;  // part of the message
  };
  std::vector<std::string> manyHeaders;
  for (int i = 0; i < 400; ++i) manyHeaders.push_back("X-Many-" + std::to_string(i) + ": " + std::string(1000, 'm'));
  const Case cases[] = {
      {"conflicting lengths",
       [](RawConnection& c) {
         c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 26", "Content-Length: 8"}) +
                "abcdefghijklmnopqrstuvwxyz");
       },
       "conflicting Content-Length values"},
      {"conflicting lengths in one field",
       [](RawConnection& c) { c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 2, 3"}) + "abc"); },
       "conflicting Content-Length values"},
      {"no blank before the reason",
       [](RawConnection& c) { c.send(rawHead("HTTP/1.1 200_OK", {"Content-Length: 2"}) + "ok"); },
       "malformed status line \"HTTP/1.1 200_OK\""},
      {"two blanks before the code",
       [](RawConnection& c) { c.send(rawHead("HTTP/1.1  200 OK", {"Content-Length: 2"}) + "ok"); },
       "malformed status line"},
      {"head cut off",
       [](RawConnection& c) { c.send("HTTP/1.1 200 OK\r\nX-Partial: yes\r\n"); },
       "connection closed before the end of the response header"},
      {"huge header",
       [](RawConnection& c) {
         c.send(rawHead("HTTP/1.1 200 OK", {"X-Huge: " + std::string(200 * 1024, 'h'), "Content-Length: 0"}));
       },
       "response header section too large"},
      {"header lines past the bound on them all",
       [&](RawConnection& c) { c.send(rawHead("HTTP/1.1 200 OK", manyHeaders)); },
       "response header section too large"},
      // curl's code's text, and then its own words.
      {"body cut mid-way",
       [](RawConnection& c) { c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 1000"}) + "only this"); },
       "Transferred a partial file: transfer closed with 991 bytes remaining to read"},
      {"reset mid-body",
       [](RawConnection& c) {
         c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 100000"}) + std::string(5000, 'r'));
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         c.reset();
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.script);
    auto resp = newDefaultClient()->Do(request("GET", server.baseURL() + "/x"));
    ASSERT_FALSE(resp) << resp->status;
    EXPECT_NE(resp.error().as<NetworkError>(), nullptr) << resp.error().message();
    EXPECT_THAT(resp.error().message(), StartsWith("Get \"" + server.baseURL() + "/x\": "));
    EXPECT_THAT(resp.error().message(), HasSubstr(c.want));
  }
}

TEST(DefaultClientHostile, BareCarriageReturnCannotForgeAHeader) {
  RawServer server([](RawConnection& c) {
    c.send(rawHead("HTTP/1.1 200 OK", {"X-Evil: a\rForged: yes", "Content-Length: 2"}) + "ok");
  });
  auto resp = newDefaultClient()->Do(request("GET", server.baseURL() + "/"));
  ASSERT_OK(resp);
  EXPECT_EQ(resp->headers.get("X-Evil"), "a Forged: yes");
  EXPECT_FALSE(resp->headers.has("Forged"));
}

// A redirect is followed on its head: a body that never ends, or one cut short, is dropped.
TEST(DefaultClientHostile, RedirectBodyNeverHoldsTheFollow) {
  const std::vector<std::pair<std::string, std::function<void(RawConnection&)>>> bodies = {
      {"endless", [](RawConnection& c) { c.sendForever(std::string(64 * 1024, 'e')); }},
      {"cut short", [](RawConnection& c) { c.send("five!"); }},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    RawServer server([&body](RawConnection& c) {
      if (asks(c, "/final")) {
        c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 4", "Connection: close"}) + "done");
        return;
      }
      c.send(rawHead("HTTP/1.1 302 Found", {"Location: /final", "Content-Length: 1000000"}));
      body(c);
    });
    auto resp = newDefaultClient()->Do(request("GET", server.baseURL() + "/start"));
    ASSERT_OK(resp);
    EXPECT_EQ(resp->statusCode, 200);
    EXPECT_EQ(resp->body, "done");
  }
}

TEST(DefaultClientHostile, HandlerStopsAnEndlessBody) {
  RawServer server([](RawConnection& c) {
    c.send(rawHead("HTTP/1.1 500 Internal Server Error", {"Content-Length: 1000000000"}));
    c.sendForever(std::string(64 * 1024, 'x'));
  });
  size_t seen = 0;
  auto resp = newDefaultClient()->Do(request("GET", server.baseURL() + "/"),
                                     [&](const Response& head, std::string_view chunk) -> Result<> {
                                       EXPECT_EQ(head.statusCode, 500);
                                       seen += chunk.size();
                                       if (seen >= 4096) return fail(ErrBodyEnough());
                                       return {};
                                     });
  ASSERT_OK(resp);
  EXPECT_EQ(resp->statusCode, 500);
  EXPECT_GE(seen, 4096u);
}

// A proxy that refuses the tunnel is named as the cause, with its status; the credentials in
// the proxy's URL are never shown.
TEST(DefaultClientHostile, ProxyRefusingTheTunnelSaysSo) {
  struct Case {
    std::string statusLine;
    std::string want;
  };
  const Case cases[] = {
      {"HTTP/1.1 407 Proxy Authentication Required", "status 407 Proxy Authentication Required"},
      {"HTTP/1.1 403 Forbidden", "status 403 Forbidden"},
      {"HTTP/1.1 502 Whatever The Proxy Says", "status 502 Bad Gateway"},
      {"HTTP/1.1 599 Odd", "status 599"},
  };
  testsupport::EnvGuard upper("HTTPS_PROXY"), lower("https_proxy"), noUpper("NO_PROXY"), noLower("no_proxy");
  for (const char* name : {"https_proxy", "NO_PROXY", "no_proxy"}) unsetenv(name);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusLine);
    RawServer proxy([&](RawConnection& conn) {
      if (conn.request().starts_with("CONNECT ")) {
        conn.send(rawHead(c.statusLine, {"Proxy-Authenticate: Basic realm=\"x\"", "Content-Length: 0"}));
      }
    });
    setenv("HTTPS_PROXY", ("http://me:hunter2@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    auto resp = newDefaultClient()->Do(request("GET", "https://tarn-proxy-test.invalid/api/user"));
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(),
              "Get \"https://tarn-proxy-test.invalid/api/user\": proxy refused the connection: " + c.want);
    const auto* net = resp.error().as<NetworkError>();
    ASSERT_NE(net, nullptr);
    EXPECT_THAT(net->detail, testing::Not(HasSubstr("hunter2")));
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_THAT(proxy.requests()[0], StartsWith("CONNECT tarn-proxy-test.invalid:443 "));
  }
}

// A peer that speaks no TLS fails the handshake; the error names what the TLS library saw
// rather than the error code's bare text.
TEST(DefaultClientHostile, HandshakeFailureGivesItsReason) {
  FakeService server;  // plain HTTP: it answers the client hello with 400 Bad Request
  server.otherwise(ok());
  const std::string url = "https://127.0.0.1:" + std::to_string(server.server().port()) + "/api/user";
  auto resp = newDefaultClient()->Do(request("GET", url));
  ASSERT_FALSE(resp);
  const std::string subject = "Get \"" + url + "\": ";
  EXPECT_THAT(resp.error().message(), StartsWith(subject));
  EXPECT_NE(resp.error().message(), subject + "SSL connect error");
  EXPECT_GT(resp.error().message().size(), subject.size());
#ifndef _WIN32
  EXPECT_THAT(resp.error().message(), HasSubstr("wrong version number"));
#endif
  EXPECT_NE(resp.error().as<NetworkError>(), nullptr);
}

}  // namespace hostile

}  // namespace
}  // namespace platform::http
