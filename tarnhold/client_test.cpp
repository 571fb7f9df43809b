/*
 * Drives the transport core of the library end to end: most tests start a local fake HTTP service,
 * build a client on its URL, send through do_ and then compare what the service recorded with what
 * the caller got back. Construction, multipart encoding and list options are also checked
 * directly, without a server. Many tests are tables of cases run in a loop, and expected texts are
 * mostly compared in full, so a changed message or byte on the wire shows up here. A service must
 * be alive while its client sends, and last() speaks of the latest request, so it has to be read
 * before the next one goes out.
 */
#include "tarnhold/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/fs/fs.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/request.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/raw_server.hpp"
#include "testsupport/readers.hpp"

namespace tarnhold {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using testsupport::Answer;
using testsupport::Seen;

// A fake service that records every request and answers "{}" to what no route names.
struct Service : testsupport::FakeService {
  Service() { otherwise({200, "{}"}); }
};

// Puts the base URL in front of the caller's options, so that a later option in `extra` can still
// override it. If construction fails, the expectation is recorded and a default-constructed client
// comes back; its requests then fail with "tarnhold: nil client" instead of the test dereferencing
// an empty result.
Client newClient(const std::string& base, std::vector<ClientOption> extra = {}) {
  extra.insert(extra.begin(), WithBaseURL(base));
  auto c = NewClient(extra);
  EXPECT_OK(c);
  return c ? *c : Client{};
}

TEST(NewClient, RefusesBadOptions) {
  struct Case {
    std::vector<ClientOption> options;
    std::string error;
  };
  std::vector<Case> cases = {
      {{WithBaseURL("")}, "tarnhold: base URL must not be empty"},
      {{WithBaseURL(" \t\n")}, "tarnhold: base URL must not be empty"},
      {{WithBaseURL("api.example.com/v1")}, "tarnhold: base URL must include scheme and host"},
      {{WithBaseURL("file:///etc")}, "tarnhold: base URL must include scheme and host"},
      {{WithHTTPClient(nullptr)}, "tarnhold: http client must not be nil"},
      // The first failing option ends construction.
      {{WithToken("t"), WithBaseURL(""), WithHTTPClient(nullptr)},
       "tarnhold: base URL must not be empty"},
  };
  for (const auto& c : cases) {
    auto client = NewClient(c.options);
    ASSERT_FALSE(client) << c.error;
    EXPECT_EQ(client.error().message(), c.error);
  }
  // The bracket of the IPv6 host is never closed, so the URL parser itself fails. Only the prefix
  // is pinned because the rest of the text comes from the parser, and the parser's error must stay
  // reachable as the cause.
  auto bad = NewClient({WithBaseURL("http://[::1")});
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().message(), StartsWith("tarnhold: parse base URL: "));
  ASSERT_NE(bad.error().cause(), nullptr);
}

TEST(NewClient, DefaultsAndSkippedOptions) {
  // A ClientOption made from nullptr is an empty std::function, and calling one throws
  // std::bad_function_call. NewClient therefore has to test each option before it calls it; the
  // token option after the null one shows that the loop carries on.
  auto c = NewClient({nullptr, WithToken("t")});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->baseURL().toString(), "https://api.tarnhold.com");
}

TEST(Client, NilClientAndRequest) {
  Client nil;
  auto r = nil.do_("GET", "/user");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "tarnhold: nil client");
  // Both the client and the request are missing here, and the client is the one reported: that
  // check comes first. A usable client with a null request gets the other message.
  EXPECT_EQ(nil.Do(nullptr, {}).error().message(), "tarnhold: nil client");
  EXPECT_EQ(NewClient()->Do(nullptr, {}).error().message(), "tarnhold: request must not be nil");
}

TEST(Client, SendsHeaders) {
  Service svc;
  struct Case {
    std::string name;
    std::vector<ClientOption> options;
    std::string authorization, userAgent;
  };
  std::vector<Case> cases = {
      {"defaults", {}, "<none>", "tarnhold-cpp"},
      {"token and agent", {WithToken("s3cret"), WithUserAgent("tarn")}, "Bearer s3cret", "tarn"},
      {"empty token", {WithToken("")}, "<none>", "tarnhold-cpp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client = newClient(svc.url(), c.options);
    ASSERT_TRUE(client.do_("GET", "/user"));
    Seen s = svc.last();
    EXPECT_EQ(s.header("Accept"), "application/vnd.tarnhold.object+json;version=latest");
    EXPECT_EQ(s.header("Authorization"), c.authorization);
    EXPECT_EQ(s.header("User-Agent"), c.userAgent);
    EXPECT_EQ(s.header("Content-Type"), "<none>");
  }

  // An empty agent leaves the header to the HTTP client, never our product token.
  Client anonymous = newClient(svc.url(), {WithUserAgent("")});
  ASSERT_TRUE(anonymous.do_("GET", "/user"));
  EXPECT_THAT(svc.last().header("User-Agent"), ::testing::Not(HasSubstr("tarnhold")));

  // Two values under one name must arrive as two header lines, neither overwritten nor joined with
  // a comma. The name is added in lower case and counted as "X-Trace", so the lookup cannot depend
  // on case.
  platform::http::Headers extra;
  extra.add("x-trace", "a");
  extra.add("x-trace", "b");
  Client client = newClient(svc.url(), {WithToken("t")});
  ASSERT_TRUE(client.do_("GET", "/user", {}, {}, extra));
  Seen s = svc.last();
  EXPECT_EQ(s.headers.count("X-Trace"), 2u);
}

TEST(Client, PathsOnTheWire) {
  Service svc;
  struct Case {
    std::string base, path, target;
  };
  // The base and the path meet in exactly one slash, whichever side brings it: blanks around the
  // base are trimmed, then "/api/" and "user" give "/api/user". In the second row "%2F" must pass
  // through as it is; decoding it would split the segment, and escaping it again would give
  // "%252F".
  std::vector<Case> cases = {
      {"  " + svc.url() + "/api/  ", "user", "/api/user"},
      {svc.url() + "/api", "/repos/a%2Fb/x", "/api/repos/a%2Fb/x"},
      {svc.url(), "/user", "/user"},
      {svc.url() + "/", "users/me", "/users/me"},
  };
  for (const auto& c : cases) {
    Client client = newClient(c.base);
    ASSERT_TRUE(client.do_("GET", c.path)) << c.path;
    EXPECT_EQ(svc.last().target, c.target);
  }

  Client client = newClient(svc.url());
  auto bad = client.do_("GET", "/repos/%zz");
  ASSERT_FALSE(bad);
  // "%zz" is not a valid percent escape, so the URL cannot be built and the call fails before
  // sending. The service has still seen only the four requests of the table above.
  EXPECT_EQ(svc.requests().size(), cases.size());

  // Owner and name are single segments: "/" and "?" stay inside them.
  auto path = repoPath("a/b", "c?d");
  ASSERT_TRUE(path);
  ASSERT_TRUE(client.do_("GET", *path + "/labels"));
  EXPECT_EQ(svc.last().target, "/repos/a%2Fb/c%3Fd/labels");
}

TEST(Client, DotSegmentsNeverReachTheWire) {
  Service svc;
  Client client = newClient(svc.url());
  // TRY leaves the lambda with the error of repoPath, so do_ is not reached for a refused segment.
  // The return type is spelt out because the lambda returns both that error and the result of do_.
  auto send = [&](std::string owner, std::string repo) -> platform::Result<Response> {
    return client.do_("DELETE", TRY(repoPath(owner, repo)));
  };
  for (auto [owner, repo] : std::vector<std::pair<std::string, std::string>>{
           {"..", "x"}, {"acme", "."}, {"acme", ".."}}) {
    auto r = send(owner, repo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "tarnhold: path segment must not be \".\" or \"..\"");
  }
  // The error alone would not prove enough: with owner ".." the path would be "/repos/../x", which
  // normalises to "/x", so a DELETE could land on another resource. The count shows that nothing
  // was sent.
  EXPECT_EQ(svc.requests().size(), 0u);
}

TEST(Client, QueryOrderAndEscaping) {
  Service svc;
  Client client = newClient(svc.url());
  // Keys are sorted by byte, so "Z" (0x5A) comes before "labels" (0x6C), while the two labels keep
  // their given order. A key without values leaves no trace. The blank becomes "+", "&" becomes
  // "%26" so that it cannot start a new pair, and "ü" is escaped as its two UTF-8 bytes.
  QueryValues q{{"state", {"open"}}, {"labels", {"a b", "c&d"}}, {"empty", {}}, {"Z", {"ü"}}};
  ASSERT_TRUE(client.do_("GET", "/issues", {}, q));
  EXPECT_EQ(svc.last().target, "/issues?Z=%C3%BC&labels=a+b&labels=c%26d&state=open");

  ListOptions opts;
  ASSERT_TRUE(client.do_("GET", "/issues", {}, listQuery(&opts)));
  EXPECT_EQ(svc.last().target, "/issues?page=1&per_page=30");
  ASSERT_TRUE(client.do_("GET", "/issues", {}, QueryValues{}));
  // An empty query adds nothing to the target, not even a bare "?".
  EXPECT_EQ(svc.last().target, "/issues");
}

TEST(Client, DebugLineRedactsEncryptedValue) {
  Service svc;
  std::ostringstream debug;
  Client client = newClient(svc.url(), {WithDebug(&debug)});
  QueryValues q{{"encrypted_value", {"c2VjcmV0"}}, {"visibility", {"all"}}};
  ASSERT_TRUE(client.do_("PUT", "/orgs/acme/secrets/S", {}, q));
  // The placeholder appears with its angle brackets unescaped, and the parameter next to it stays
  // readable. Redaction concerns the printed line only: the check below finds the real value in
  // the request that was sent.
  EXPECT_EQ(debug.str(), "PUT " + svc.url() +
                             "/orgs/acme/secrets/S?encrypted_value=<redacted>&visibility=all\n");
  EXPECT_THAT(svc.last().target, HasSubstr("encrypted_value=c2VjcmV0"));

  // A null stream is accepted as an option and the request still succeeds, so the client must
  // check the pointer before it writes a debug line.
  Client silent = newClient(svc.url(), {WithDebug(nullptr)});
  ASSERT_TRUE(silent.do_("GET", "/user"));

  // A password written into the base URL stays out of the line too.
  std::ostringstream withUser;
  const std::string host = svc.url().substr(std::string("http://").size());
  Client user = newClient("http://me:pw@" + host, {WithDebug(&withUser)});
  ASSERT_TRUE(user.do_("GET", "/user"));
  EXPECT_EQ(withUser.str(), "GET http://me:***@" + host + "/user\n");
}

TEST(Client, BodiesAndContentTypes) {
  Service svc;
  Client client = newClient(svc.url());
  // ID 0 and Exclusive false are set on purpose: the expected JSON holds only the name and the
  // colour, so both zero values have to be left out of the encoded record.
  Label label{.ID = 0, .Name = "bug", .Color = "f00", .Exclusive = false};
  struct Case {
    std::string name;
    Body body;
    std::string sent, contentType;
  };
  // The rows cover different conversions into Body, and only the JSON ones bring a content type.
  // The expected bytes "[\0\xff]" are built with an explicit length of 4, because a plain C string
  // would end at the zero byte.
  std::vector<Case> cases = {
      {"record as JSON", Body(label), R"({"name":"bug","color":"f00"})", "application/json"},
      {"pointer to record", Body(&label), R"({"name":"bug","color":"f00"})", "application/json"},
      {"text unchanged", Body(std::string("{not json")), "{not json", "<none>"},
      {"byte list unchanged", Body(std::vector<uint8_t>{'[', 0, 0xff, ']'}),
       std::string("[\0\xff]", 4), "<none>"},
      {"bytes of std::byte", Body(std::array<std::byte, 2>{std::byte{'o'}, std::byte{'k'}}), "ok",
       "<none>"},
      {"null text pointer is no body", Body(static_cast<const char*>(nullptr)), "", "<none>"},
      {"sized reader", Body(std::make_shared<platform::io::StringReader>("streamed")), "streamed",
       "<none>"},
      {"unsized reader", Body(std::make_shared<testsupport::UnsizedReader>("slurped")), "slurped", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(client.do_("POST", "/labels", {}, {}, {}, c.body));
    Seen s = svc.last();
    EXPECT_EQ(s.body, c.sent);
    EXPECT_EQ(s.header("Content-Type"), c.contentType);
    // The length is checked for each row, so a missing body announces "0", and a reader that
    // cannot tell its size is still sent with a Content-Length: it has to be read to its end
    // before the headers go out.
    EXPECT_EQ(s.header("Content-Length"), std::to_string(c.sent.size()));
  }

  // The null pointer keeps its static type, so it selects the MultipartRequest pointer constructor
  // and not the nullptr_t one. That constructor must turn it into an absent body, without a
  // multipart content type.
  const MultipartRequest* none = nullptr;
  ASSERT_TRUE(client.do_("POST", "/upload", {}, {}, {}, none));
  EXPECT_EQ(svc.last().body, "");
  EXPECT_EQ(svc.last().header("Content-Type"), "<none>");
}

// A temporary regular file, removed at the end of the test.
struct TempFile {
  // mkstemp replaces the X's in the array with a unique suffix and creates the file, which is why
  // the template must be a writable array. Its descriptor is closed at once and the content
  // written through a stream, in binary mode so that no line ends are translated.
  explicit TempFile(const std::string& content) {
    char tmpl[] = "/tmp/tarnhold-upload-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    ::close(fd);
    path = tmpl;
    std::ofstream(path, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

TEST(Client, MultipartUpload) {
  Service svc;
  Client client = newClient(svc.url());
  std::string content(300000, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps. The file thus
  // contains zero bytes, CR and LF, which would expose any handling of the upload as text.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  TempFile tmp(content);
  auto file = platform::fs::File::open(tmp.path);
  ASSERT_OK(file);
  MultipartRequest req;
  req.Fields = {{"name", "notes"}, {"label", "v1"}};
  // The opened file is moved into a shared pointer, so the request owns it from here on. The
  // second file has no names and a source of unknown size, so one upload covers the defaults and
  // both kinds of reader.
  req.Files = {{"attachment", "dir/sub/report.bin", std::shared_ptr<platform::io::Reader>(std::move(*file))},
               {"", "", std::make_shared<testsupport::UnsizedReader>("second")}};
  ASSERT_TRUE(client.do_("POST", "/upload", {}, {}, {}, &req));

  Seen parsed = svc.last();
  EXPECT_THAT(parsed.header("Content-Type"), StartsWith("multipart/form-data; boundary="));
  // Two fields and two files. The unnamed file is found under "file", which serves as both its
  // field name and its file name.
  ASSERT_EQ(parsed.parts.size(), 4u);
  EXPECT_EQ(parsed.part("name").content, "notes");
  EXPECT_EQ(parsed.part("label").content, "v1");
  const testsupport::Part part = parsed.part("attachment");
  EXPECT_EQ(part.fileName, "report.bin");
  EXPECT_EQ(part.contentType, "application/octet-stream");
  // Compared inside EXPECT_TRUE so that a mismatch prints only the size that arrived, not two
  // texts of 300000 bytes.
  EXPECT_TRUE(part.content == content) << part.content.size() << " bytes arrived";
  const testsupport::Part second = parsed.part("file");
  EXPECT_EQ(second.fileName, "file");
  EXPECT_EQ(second.content, "second");

  // The length announced for the streamed file is exactly the length of the body.
  std::string ct = parsed.header("Content-Type");
  std::string b = ct.substr(ct.find('=') + 1);
  // Rebuilds the head of one part with the boundary the client chose: delimiter line, disposition,
  // and the blank line that ends the headers. For files, `rest` also carries the Content-Type
  // line.
  auto disposition = [&](const std::string& rest) {
    return "--" + b + "\r\nContent-Disposition: form-data; " + rest + "\r\n\r\n";
  };
  std::string fileType = "\r\nContent-Type: application/octet-stream";
  // Fields are laid out in key order, so "label" precedes "name" although the request lists them
  // the other way round. The big file is left out of the text, with only the line break after it
  // present, and its size is added at the end. One byte too many or too few in the announced
  // length would leave the server waiting or cut the body.
  size_t expected = (disposition("name=\"label\"") + "v1\r\n" + disposition("name=\"name\"") + "notes\r\n" +
                     disposition("name=\"attachment\"; filename=\"report.bin\"" + fileType) + "\r\n" +
                     disposition("name=\"file\"; filename=\"file\"" + fileType) + "second\r\n--" + b + "--\r\n")
                        .size() +
                    content.size();
  EXPECT_EQ(parsed.header("Content-Length"), std::to_string(expected));
}

// The file part of a sized reader stays a reader of that size, so the upload is streamed;
// the bytes around it are exact.
TEST(EncodeMultipart, LayoutAndStreaming) {
  // The key starting with "a" is sorted before "z". It contains a quote and a backslash, and both
  // must appear with a backslash in front inside the quoted name.
  std::map<std::string, std::string> fields{{"z", "last"}, {"a\"b\\c", "first"}};
  std::vector<MultipartFile> files{
      {"", "", std::make_shared<testsupport::UnsizedReader>("AB")},
      {"doc", "/tmp/x/notes.txt", std::make_shared<platform::io::StringReader>("hello")}};
  auto encoded = encodeMultipart(fields, files);
  ASSERT_TRUE(encoded);
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_THAT(encoded->contentType, StartsWith(prefix));
  std::string b = encoded->contentType.substr(prefix.size());
  EXPECT_EQ(b.size(), 30u);

  std::string wire;
  bool streamed = false;
  // Joins the parts in order, as a sender would. "AB" comes from a reader of unknown size and is
  // already in the bytes, whereas "hello" is still a reader with its size of 5. Reading it here
  // uses it up.
  for (const auto& part : encoded->parts) {
    if (part.reader) {
      streamed = true;
      EXPECT_EQ(part.size, 5u);
      wire += platform::io::readAll(*part.reader).value();
    } else {
      wire += part.bytes;
    }
  }
  EXPECT_TRUE(streamed);
  // The first delimiter has no line break before it; each later one starts with "\r\n", which
  // belongs to the delimiter and not to the content. The closing delimiter ends in "--".
  EXPECT_EQ(wire, "--" + b + "\r\nContent-Disposition: form-data; name=\"a\\\"b\\\\c\"\r\n\r\nfirst"
                  "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"z\"\r\n\r\nlast"
                  "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"file\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\nAB"
                  "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"notes.txt\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\nhello"
                  "\r\n--" + b + "--\r\n");

  // The readers were drained by the first encoding, so only the content type is compared: each
  // call has to pick a new boundary.
  auto again = encodeMultipart(fields, files);
  EXPECT_NE(again->contentType, encoded->contentType);
}

TEST(EncodeMultipart, NamesStayInsideTheirQuotes) {
  struct Case {
    std::string field, file, disposition;
  };
  // A quote or backslash gets a backslash, so the quoted name does not end early. CR and LF become
  // "%0D" and "%0A", because a raw line break would end the header line and turn "X-Field: 1" into
  // a header of its own. Directories are dropped before escaping, so "a/b/c.txt" is sent as
  // "c.txt".
  std::vector<Case> cases = {
      {"", "", R"(name="file"; filename="file")"},
      {"doc", "a/b/c.txt", R"(name="doc"; filename="c.txt")"},
#ifdef _WIN32
      // "\\" separates directories here: the name is what follows the last one.
      {"q\"f", "say \"hi\\\".txt", R"(name="q\"f"; filename="\".txt")"},
      {"doc", "a\\b\\c.txt", R"(name="doc"; filename="c.txt")"},
#else
      {"q\"f", "say \"hi\\\".txt", R"(name="q\"f"; filename="say \"hi\\\".txt")"},
#endif
      {"f\r\nX-Field: 1", "evil\r\n\r\ninjected.txt",
       R"(name="f%0D%0AX-Field: 1"; filename="evil%0D%0A%0D%0Ainjected.txt")"},
  };
  for (const auto& c : cases) {
    auto encoded = encodeMultipart({}, {{c.field, c.file, std::make_shared<testsupport::UnsizedReader>("x")}});
    ASSERT_TRUE(encoded);
    // The reader of unknown size is read into memory, so the head, the content "x" and the line
    // break after it all sit in the first part.
    const std::string& head = encoded->parts.front().bytes;
    EXPECT_THAT(head, HasSubstr("\r\nContent-Disposition: form-data; " + c.disposition +
                                "\r\nContent-Type: application/octet-stream\r\n\r\nx\r\n"))
        << c.file;
  }
}

TEST(EncodeMultipart, MissingReaderFailsBeforeSending) {
  Service svc;
  Client client = newClient(svc.url());
  MultipartRequest req;
  // The faulty file comes second, so a check made only while sending would already have sent the
  // first. The message names the last path element, with its quotes escaped.
  req.Files = {{"a", "ok.txt", std::make_shared<testsupport::UnsizedReader>("x")}, {"b", "dir/bad \"one\".txt", nullptr}};
  auto r = client.do_("POST", "/upload", {}, {}, {}, req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "tarnhold: multipart file \"bad \\\"one\\\".txt\" has nil reader");
  // The call above took a copy of the request, so the record can be changed and used again. A file
  // without a name is reported under its default, "file".
  req.Files = {{"", "", nullptr}};
  EXPECT_EQ(client.do_("POST", "/upload", {}, {}, {}, req).error().message(),
            "tarnhold: multipart file \"file\" has nil reader");
  EXPECT_EQ(svc.requests().size(), 0u);
}

// A source of unknown size is read whole, so only up to a bound; past it nothing goes out.
TEST(EncodeMultipart, UnsizedReaderPastTheBoundFailsBeforeSending) {
  Service svc;
  Client client = newClient(svc.url());
  // One byte over the bound is the smallest size that must be refused.
  const std::string past(platform::io::kMaxUnsizedBytes + 1, 'x');
  MultipartRequest req;
  req.Files = {{"a", "big.bin", std::make_shared<testsupport::UnsizedReader>(past)}};
  // The same source is tried as a plain body and as a file of a multipart body; both must stop at
  // the bound with the same message, before a connection carries anything.
  const Body bodies[] = {Body(std::make_shared<testsupport::UnsizedReader>(past)), Body(std::move(req))};
  for (const auto& body : bodies) {
    auto r = client.do_("POST", "/upload", {}, {}, {}, body);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "request body of unknown size: more than 64 MiB");
  }
  EXPECT_EQ(svc.requests().size(), 0u);
}

TEST(Client, ReadsAnswerHeaders) {
  Service svc;
  svc.answer("GET /x", 200, "[]",
             {{"Link",
               "<https://api.example.com/x?page=3&per_page=2>; rel=\"next\", "
               "<https://api.example.com/x?page=7>; rel=\"last\""},
              {"X-Total-Count", "42"},
              {"X-RateLimit-Limit", "5000"},
              {"X-RateLimit-Remaining", "4999"},
              {"X-RateLimit-Reset", "1893456000123"},
              {"X-Tarnhold-Request-ID", "req-9"},
              {"x-api-version", "2024-01"}});
  Client client = newClient(svc.url());
  auto r = client.do_("GET", "/x");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->statusCode, 200);
  EXPECT_EQ(r->FirstPage, 0);
  EXPECT_EQ(r->PrevPage, 0);
  // Taken from the "page" parameter of the link, not from "per_page=2" beside it. The Link header
  // has no "first" or "prev" entry, and these stay 0.
  EXPECT_EQ(r->NextPage, 3);
  EXPECT_EQ(r->LastPage, 7);
  EXPECT_EQ(r->TotalCount, 42);
  EXPECT_EQ(r->RateLimitLimit, 5000);
  EXPECT_EQ(r->RateLimitRemaining, 4999);
  // The value lies far above 4294967295, so it would be damaged by any 32-bit step while parsing.
  EXPECT_EQ(r->RateLimitReset, 1893456000123);
  EXPECT_EQ(r->RequestID, "req-9");
  EXPECT_EQ(r->APIVersion, "2024-01");
  EXPECT_EQ(r->headers.get("content-type"), "application/json");
  // The service sent "[]" and no target was given, yet the returned answer holds no body.
  EXPECT_EQ(r->body, "");
}

// One route per failing answer: /<status>/<body kind>.
std::optional<Answer> failingAnswer(const Seen& req) {
  const std::map<std::string, Answer> bodies = {
      {"json", {.body = R"({"message":"","error":"bad","detail":"d"})"}},
      {"detail", {.body = R"({"Detail":"only detail"})"}},
      {"nonstring", {.body = R"({"message":5})"}},
      {"blank", {.body = R"({"message":""})"}},
      {"text", {.body = "upstream timed out\n", .contentType = "text/plain"}},
  };
  // In "/422/json" the kind starts at index 5 and the status takes the three characters from index
  // 1. The path must have at least five characters, or substr throws. A kind not in the map, such
  // as "empty", gives an answer with an empty body.
  auto it = bodies.find(req.path.substr(5));
  Answer a = it == bodies.end() ? Answer{} : it->second;
  a.status = std::stoi(req.path.substr(1, 3));
  a.headers = {{"X-Request-ID", "rid-1"}};
  return a;
}

TEST(Client, ErrorTexts) {
  Service svc;
  svc.hook(failingAnswer);
  Client client = newClient(svc.url());
  struct Case {
    std::string path, text, message;
  };
  // The order of choice shows in the rows: an empty "message" gives way to "error", which wins
  // over "detail". "Detail" is found despite its capital. When no usable text is found, as with
  // the number 5 or a lone empty message, the whole body becomes the message, line break included.
  // An empty body ends the text after the status, without a colon.
  std::vector<Case> cases = {
      {"/422/json", "tarnhold: 422 Unprocessable Entity: bad", "bad"},
      {"/400/detail", "tarnhold: 400 Bad Request: only detail", "only detail"},
      {"/400/nonstring", R"(tarnhold: 400 Bad Request: {"message":5})", R"({"message":5})"},
      {"/409/blank", R"(tarnhold: 409 Conflict: {"message":""})", R"({"message":""})"},
      {"/502/text", "tarnhold: 502 Bad Gateway: upstream timed out\n", "upstream timed out\n"},
      {"/500/empty", "tarnhold: 500 Internal Server Error", ""},
      {"/404/empty", "tarnhold: 404 Not Found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Label out;
    auto r = client.do_("GET", c.path, &out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
    const Error* e = r.error().as<Error>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), c.text);
    EXPECT_EQ(e->Message, c.message);
    EXPECT_EQ(e->StatusCode, std::stoi(c.path.substr(1, 3)));
    EXPECT_EQ(e->RequestID, "rid-1");
    ASSERT_NE(e->Response, nullptr);
    EXPECT_EQ(e->Response->RequestID, "rid-1");
    EXPECT_EQ(IsNotFound(r.error()), c.path == "/404/empty");
    // Wrapping an error in more context must not hide the status: the check has to follow the
    // chain of causes, not just look at the outermost error.
    EXPECT_TRUE(hasStatus(platform::Error::wrap("context", r.error()), e->StatusCode));
  }
  // A failed answer is never written to a writer target.
  std::ostringstream out;
  auto r = client.do_("GET", "/502/text", out);
  ASSERT_FALSE(r);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(r.error().as<Error>()->Body, "upstream timed out\n");
  EXPECT_FALSE(IsNotFound(platform::Error("plain")));
}

TEST(Client, CutOffErrorBody) {
  // The answer promises 100 bytes and the connection ends after 7.
  Service svc;
  svc.otherwise({.status = 500, .body = "partial" + std::string(93, '.'), .cutAfter = 7});
  Client client = newClient(svc.url());
  auto r = client.do_("PUT", "/x", {}, QueryValues{{"encrypted_value", {"c2VjcmV0"}}});
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), StartsWith("tarnhold: read error response: "));
  EXPECT_THAT(r.error().message(), ::testing::Not(HasSubstr("c2VjcmV0")));
  // The status 500 was received, but without its full body no API error is made; the caller gets
  // the read failure with its cause. The query value must not leak through the URL in that
  // message.
  EXPECT_EQ(r.error().as<Error>(), nullptr);
  EXPECT_NE(r.error().cause(), nullptr);
}

TEST(Client, TargetsOfEmptyAnswers) {
  Service svc;
  svc.otherwise({});
  svc.answer("GET /204", 204, "");
  svc.answer("GET /label", 200, R"({"id":7,"name":"bug","extra":1} trailing)");
  svc.answer("GET /bad", 200, R"({"id":"seven"})");
  Client client = newClient(svc.url());
  struct Case {
    std::string path;
    bool writer, ok;
  };
  // A 204 has no body by definition, so even a record target succeeds. A 200 with an empty body is
  // fine for a writer, which simply gets nothing, but fails for a record, as there is no value to
  // decode. "/label" passes despite an unknown key and text after the value; "/bad" fails on a
  // text where a number belongs.
  std::vector<Case> cases = {
      {"/204", false, true}, {"/204", true, true}, {"/empty", true, true},
      {"/empty", false, false}, {"/label", false, true}, {"/bad", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.writer ? " writer" : " record"));
    Label label;
    std::ostringstream out;
    auto r = c.writer ? client.do_("GET", c.path, out) : client.do_("GET", c.path, &label);
    EXPECT_EQ(r.has_value(), c.ok) << (r ? "" : r.error().message());
    EXPECT_EQ(out.str(), "");
  }
  Label label;
  ASSERT_TRUE(client.do_("GET", "/label", &label));
  EXPECT_EQ(label.ID, 7);
  EXPECT_EQ(label.Name, "bug");

  auto empty = client.do_("GET", "/empty", &label);
  ASSERT_FALSE(empty);
  // The status was a success, so the failure to decode is an ordinary error and carries no API
  // Error.
  EXPECT_EQ(empty.error().as<Error>(), nullptr);
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One value is decoded; what follows it is read only a little way, however long it goes on.
TEST(Client, DecodedAnswerEndsSoonAfterItsValue) {
  const std::string longName(1 << 20, 'n');  // longer than what is read after the value
  struct Case {
    std::string name;
    std::string value;
    std::string after;  // sent again and again
    std::string wantName;
  };
  const Case cases[] = {
      {"endless blanks", R"({"id":7,"name":"bug"})", std::string(64 * 1024, ' '), "bug"},
      {"endless line breaks after a long value", R"({"id":7,"name":")" + longName + "\"}", repeated("\r\n", 8192), longName},
      {"endless junk", R"({"id":7,"name":"bug"})", repeated("junk ", 4096), "bug"},
      // The mark and the blank after it end no value, so the long one is read whole.
      {"byte order mark", "\xEF\xBB\xBF\n{\"id\":7,\"name\":\"" + longName + "\"}", std::string(4096, ' '), longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server goes on sending after the value, so a client that waited for the end of the body
    // would not return. The call can succeed only if the client notices that the value is complete
    // and gives up the rest.
    testsupport::RawServer server([&](testsupport::RawConnection& conn) {
      conn.request();
      if (!conn.send(testsupport::rawHead("HTTP/1.1 200 OK", {"Content-Type: application/json"}) + c.value)) return;
      conn.sendForever(c.after);
    });
    Client client = newClient(server.baseURL());
    Label label;
    auto r = client.do_("GET", "/label", &label);
    // Dropping the remainder must count as success, and the long names show that the limit on
    // extra reading does not cut the value itself.
    ASSERT_OK(r);
    EXPECT_EQ(label.ID, 7);
    EXPECT_EQ(label.Name, c.wantName);
  }
}

TEST(Client, StreamsToWriterAsItArrives) {
  // The server holds back the second half until the client has seen the first, so a
  // client that buffered the whole body would never see either in time.
  std::mutex mu;
  std::condition_variable cv;
  bool firstSeen = false;
  std::atomic<bool> heldBack{false};
  const std::string half(64 * 1024, 'x');
  Service svc;
  svc.otherwise({.provide = [&](httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      // The first call, at offset 0, sends 65536 bytes. The next one arrives with a larger offset
      // and waits for the client before it sends the second half.
      if (offset == 0) {
        sink.write(half.data(), half.size());
        return true;
      }
      std::unique_lock lock(mu);
      // wait_for returns the state of the predicate, so heldBack is false when five seconds pass
      // without a sign from the client. The second half is sent either way, so a client that
      // buffers makes the test fail instead of hang.
      heldBack = cv.wait_for(lock, std::chrono::seconds(5), [&] { return firstSeen; });
      sink.write(half.data(), half.size());
      sink.done();
      return true;
    });
  }});
  Client client = newClient(svc.url());
  size_t received = 0;
  // firstSeen is shared with the server's thread and changes under the mutex, so the wake-up
  // cannot be lost between the server's check and its wait. The server does not touch `received`,
  // which therefore needs no lock.
  BodySink sink = [&](std::string_view chunk) -> platform::Result<> {
    received += chunk.size();
    std::lock_guard lock(mu);
    firstSeen = true;
    cv.notify_all();
    return {};
  };
  ASSERT_TRUE(client.do_("GET", "/download", sink));
  EXPECT_EQ(received, 2 * half.size());
  EXPECT_TRUE(heldBack.load());

  // A failing writer ends the transfer with its error.
  auto r = client.do_("GET", "/download",
                      [](std::string_view) -> platform::Result<> { return platform::fail("disk full"); });
  // firstSeen is still true from the first download, so the server does not hold back its second
  // half here.
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), HasSubstr("disk full"));
}

TEST(Client, ReusesOneConnection) {
  Service svc;
  Client client = newClient(svc.url());
  for (int i = 0; i < 100; ++i) {
    Label label;
    ASSERT_TRUE(client.do_("GET", "/labels/" + std::to_string(i), &label));
  }
  // One connection for a hundred calls requires each answer to be read to its end, since a
  // connection with unread bytes cannot carry the next request.
  EXPECT_EQ(svc.connections(), 1);
}

TEST(Client, TokenStaysWithItsHost) {
  // Started first because its URL is needed for the redirect that the home service answers with.
  Service other;
  std::string target = other.url() + "/elsewhere";
  Service home;
  home.answer("GET /moved", 302, "", {{"Location", target}});
  Client client = newClient(home.url(), {WithToken("s3cret")});
  ASSERT_TRUE(client.do_("GET", "/moved"));
  EXPECT_EQ(home.last().header("Authorization"), "Bearer s3cret");
  EXPECT_EQ(other.last().target, "/elsewhere");
  // The redirect was followed, as the target above shows, but the token must have been dropped on
  // the way to the other service.
  EXPECT_EQ(other.last().header("Authorization"), "<none>");
}

TEST(Client, TransportFailures) {
  int port;
  {
    // Starts a service only to learn a port and stops it at the end of the block, so that nothing
    // listens there when the client connects.
    Service gone;
    port = gone.server().port();
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  Client client = newClient(base);
  struct Case {
    std::string method;
    QueryValues query;
    std::string shownURL;
  };
  std::vector<Case> cases = {
      {"GET", {}, base + "/x"},
      {"PUT", {{"encrypted_value", {"c2VjcmV0"}}, {"visibility", {"all"}}},
       base + "/x?encrypted_value=<redacted>&visibility=all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto r = client.do_(c.method, "/x", {}, c.query);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message(), HasSubstr("\"" + c.shownURL + "\": "));
    EXPECT_THAT(r.error().message(), ::testing::Not(HasSubstr("c2VjcmV0")));
    // The detail in the payload is checked apart from the message, because a caller can read it
    // directly and redacting only the message would leave the value there.
    const auto* net = r.error().as<platform::NetworkError>();
    ASSERT_NE(net, nullptr);
    EXPECT_THAT(net->detail, ::testing::Not(HasSubstr("c2VjcmV0")));
    // No answer arrived, so there is no status and hence no API Error; callers can tell the two
    // kinds of failure apart this way.
    EXPECT_EQ(r.error().as<Error>(), nullptr);
  }
}

TEST(ListOptions, DefaultsStayInCallersRecord) {
  struct Case {
    int64_t page, perPage;
    int64_t wantPage, wantPerPage;
    std::string encoded;
  };
  // Only 0 is replaced by a default. In the second row -1 stays in the record but is left out of
  // the query, which takes values greater than 0, so just "page=3" remains.
  std::vector<Case> cases = {
      {0, 0, 1, 30, "page=1&per_page=30"},
      {3, -1, 3, -1, "page=3"},
      {-2, 100, -2, 100, "per_page=100"},
  };
  for (const auto& c : cases) {
    ListOptions opts{c.page, c.perPage};
    EXPECT_EQ(listQuery(&opts).Encode(), c.encoded);
    EXPECT_EQ(opts.Page, c.wantPage);
    EXPECT_EQ(opts.PerPage, c.wantPerPage);
  }
  EXPECT_TRUE(listQuery(nullptr).empty());
  // Query() by itself fills in no defaults, so two zeros give an empty query; the defaults come
  // from listQuery.
  EXPECT_EQ((ListOptions{0, 0}.Query().Encode()), "");
}

}  // namespace
}  // namespace tarnhold
