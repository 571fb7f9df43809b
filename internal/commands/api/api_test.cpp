#include "internal/commands/api/api.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/raw_server.hpp"

namespace tarn::commands::api {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Args = std::vector<std::string>;

// The Accept value expected when the user gives no such header.
constexpr const char* kMediaType = "application/vnd.tarnhold.object+json;version=latest";

using testsupport::Answer;
using testsupport::Seen;

// An output stream that tells the test when the first bytes arrive.
class SignallingBuf : public std::streambuf {
 public:
  // Returns a copy made under the lock, because the writer and the reader may be on different
  // threads.
  std::string text() {
    std::lock_guard lock(mu_);
    return data_;
  }
  // The predicate is tested before sleeping, so bytes that arrived before the call are not missed.
  // The result is false only when the timeout passes with nothing written.
  bool waitForData(std::chrono::seconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [this] { return !data_.empty(); });
  }

 protected:
  // No put area is ever set up, so written bytes land here at once and a waiting thread sees them
  // without a flush.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    {
      std::lock_guard lock(mu_);
      data_.append(s, static_cast<size_t>(n));
    }
    // Notifies after the inner block has released the mutex, so the woken thread does not run
    // straight into a held lock.
    cv_.notify_all();
    return n;
  }
  // Single characters arrive here because there is no buffer to hold them; they take the same
  // locked path as longer writes. An end-of-file value appends nothing.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      char ch = static_cast<char>(c);
      xsputn(&ch, 1);
    }
    return c;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string data_;
};

// Ties the command to a fake service. The helpers rely on the base class for the server, the
// temporary directory and the captured output.
class ApiTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    api_.answer("GET /api/v1/user",
                    {200, R"({"login":"me","b":1,"a":[1.5,"<x>"],"id":12345678901234567})", {{"X-Test", "yes"}}});
    api_.answer("GET /api/v1/missing", 404, "  {\"message\":\"Not Found\"}\n" + std::string(10000, 'x'));
    api_.answer("GET /api/v1/empty", 204, "");
    // The handler runs on a server thread and blocks between its two writes until the command has
    // printed something. A command that buffered the whole answer would leave it waiting the full
    // five seconds and streamed_ false.
    api_.answer("GET /api/v1/stream", {.provide = [this](httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("first;", 6);
          // The rest comes only once the first part was printed (or after a long wait).
          streamed_ = streamBuf_.waitForData(std::chrono::seconds(5));
          sink.write("second", 6);
          sink.done();
        }
        return true;
      });
    }});
    // Returning nullopt from the hook leaves a request to the fixed answers above or to the echo
    // fallback, which repeats the method and target as plain text.
    api_.hook([this](const Seen& req) { return pagedOrMoved(req); });
    api_.fallback([](const Seen& req) {
      return Answer{.body = "echo " + req.method + " " + req.target + "\n", .contentType = "text/plain"};
    });
    // This URL already carries the /api/v1 prefix, while server_->baseURL() is the bare host and
    // port; the paging links therefore add the prefix themselves.
    base_ = api_.baseURL();
    writeLogin(base_);
    // Counts its calls so that a test can check how many lookups one command makes, and reads
    // branch_ at call time so that a test can change it between runs.
    detectCurrentBranch = [this]() -> platform::Result<std::string> {
      ++branchLookups_;
      return branch_;
    };
  }

  // Writes a config with a single login whose token is "tok". The URL is pasted into the JSON
  // unescaped, so it must hold no quotes or backslashes. Tests call this again to point the
  // command at another server.
  void writeLogin(const std::string& baseURL) {
    writeConfig(R"({"logins": [{"name": "work", "base_url": ")" + baseURL + R"(", "token": "tok"}]})");
  }

  // The answers that depend on the page asked for or on the test (where the next link and the
  // redirect point).
  std::optional<Answer> pagedOrMoved(const Seen& req) const {
    const std::string& p = req.path;
    if (p == "/api/v1/redirect") return Answer{302, "", {{"Location", redirectTo_}}};
    if (p != "/api/v1/pages" && p != "/api/v1/many" && p != "/api/v1/stuck") return std::nullopt;
    // A request without a page parameter counts as page 1, as the first request of a chain has
    // none.
    const int page = req.query("page").empty() ? 1 : std::stoi(req.query("page"));
    const std::string next = std::to_string(page + 1);
    Answer a{200, "[" + std::to_string(page) + "]"};
    if (p == "/api/v1/pages") {
      // Pages 1 and 2 name a next page and page 3 sends no Link header, which ends the chain. Page
      // 1 gives page=2 as "next" and page=3 as "last", so the command has to choose by the rel
      // value and not merely take a link.
      if (page < 3) {
        a.headers.emplace("Link", "<" + linkBase_ + "/api/v1/pages?page=" + next + ">; rel=\"next\", <" + linkBase_ +
                                      "/api/v1/pages?page=3>; rel=\"last\"");
      }
    } else if (p == "/api/v1/many") {
      // Thirty pages whose bodies end in a line break after the value, as services send them.
      if (page < 30) a.headers.emplace("Link", "<" + server_->baseURL() + "/api/v1/many?page=" + next + ">; rel=\"next\"");
      a.body += "\n";
    } else {
      // A broken service: every page names page 2 as the next one.
      a.headers.emplace("Link", "<" + server_->baseURL() + "/api/v1/stuck?page=2>; rel=\"next\"");
    }
    return a;
  }

  // Runs `tarn api ...` in-process; returns the error text ("" on success).
  std::string run(Args args, std::ostream* out = nullptr) {
    // Clears the record first, so seen() and only() speak of this run alone.
    api_.forgetRequests();
    args.insert(args.begin(), "api");
    return tarn(std::move(args), out);
  }

  std::string out() const { return out_.str(); }
  std::vector<Seen> seen() { return api_.requests(); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The empty Seen
  // lets the caller's checks fail normally instead of indexing an empty vector.
  Seen only() {
    auto all = seen();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Seen{} : all[0];
  }

  // Initialised from a base class member, which is constructed before the fields of this class.
  testsupport::FakeServer* server_ = &api_.server();
  std::string base_;
  std::string linkBase_;  // where the Link header points; set per test
  std::string redirectTo_;
  SignallingBuf streamBuf_;
  // Atomic because the server thread sets it and the test thread reads it.
  std::atomic<bool> streamed_ = false;
  std::string branch_ = "main";
  int branchLookups_ = 0;
};

TEST_F(ApiTest, PathJoinsTheBaseURLWithItsPrefix) {
  // Leading slashes and surrounding blanks are dropped before joining, so all four spellings reach
  // the same target.
  for (const std::string path : {"user", "/user", "//user", " user "}) {
    ASSERT_EQ(run({path}), "") << path;
    Seen s = only();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, "/api/v1/user") << path;
    EXPECT_EQ(s.header("Accept"), kMediaType);
    EXPECT_EQ(s.header("Authorization"), "Bearer tok");
    EXPECT_EQ(s.header("Content-Type"), "<none>");
    // The raw answer keeps its key order, its unescaped "<x>" and all the digits of the id, unlike
    // the re-encoded formats tested further down.
    EXPECT_EQ(out(), R"({"login":"me","b":1,"a":[1.5,"<x>"],"id":12345678901234567})");
  }
  ASSERT_EQ(run({"search/issues?q=a+b&state=open"}), "");
  EXPECT_EQ(only().target, "/api/v1/search/issues?q=a+b&state=open");
  // {foo} is no known placeholder, so it stays in the path and its braces are escaped like the
  // blank.
  ASSERT_EQ(run({"x/{foo}/a b"}), "");
  EXPECT_EQ(only().target, "/api/v1/x/%7Bfoo%7D/a%20b");
  // Trailing slashes on the base URL are dropped too, so the join does not produce a double slash.
  ASSERT_EQ(run({"user", "--base-url", base_ + "//"}), "");
  EXPECT_EQ(only().target, "/api/v1/user");
}

TEST_F(ApiTest, FieldsBuildASortedJSONBodyWithTypedValues) {
  // Giving a field without -X changes the method from GET to POST.
  ASSERT_EQ(run({"echo", "-f", "title=x"}), "");
  Seen s = only();
  EXPECT_EQ(s.method, "POST");
  EXPECT_EQ(s.header("Content-Type"), "application/json");
  EXPECT_EQ(s.body, R"({"title":"x"})");

  // -f keeps its value as a string, while -F turns JSON-like literals into typed values. The key
  // given twice ends as 9, so the later flag wins. Only the first "=" splits, so eq=a=b gives
  // "a=b"; blanks are trimmed from the key but kept in the value.
  ASSERT_EQ(run({"echo", "-X", "patch", "-f", "key=raw", "-F", "key=9", "-F", "count=3", "-F", "draft=true",
                 "-F", "note=007", "-F", "ratio=1.50", "-F", "big=1e3", "-F", "none=null", "-F", "neg=-0",
                 "-F", "plus=+5", "-F", "huge=1e999", "-F", "inf=Inf", "-F", "hex=0x10", "-F", "wide=9223372036854775808",
                 "-F", "min=-9223372036854775808", "-F", "tiny=1.5e-8", "-F", "no=False", "-f", "html=<b>&",
                 "-f", " spaced = kept ", "-f", "eq=a=b", "-f", "empty="}),
            "");
  s = only();
  EXPECT_EQ(s.method, "PATCH");
  // Values that are not accepted as numbers or literals stay strings: 007, -0, +5, 0x10, Inf and
  // False. So does 1e999, which overflows a double, and 9223372036854775808, one above the largest
  // 64-bit signed integer, while the smallest such integer is still a number.
  EXPECT_EQ(s.body,
            R"({"big":1000,"count":3,"draft":true,"empty":"","eq":"a=b","hex":"0x10","html":"\u003cb\u003e\u0026",)"
            R"("huge":"1e999","inf":"Inf","key":9,"min":-9223372036854775808,"neg":"-0","no":"False","none":null,)"
            R"("note":"007","plus":"+5","ratio":1.5,"spaced":" kept ","tiny":1.5e-8,"wide":"9223372036854775808"})");

  // An explicit method wins over the POST that fields imply, and its case does not matter. The
  // body is {"a":1}, which is 7 bytes long.
  ASSERT_EQ(run({"echo", "-X", "get", "-F", "a=1"}), "");
  s = only();
  EXPECT_EQ(s.method, "GET");
  // The fake server reads no body of a GET; its length shows it was sent.
  EXPECT_EQ(s.header("Content-Length"), "7");
  EXPECT_EQ(s.header("Content-Type"), "application/json");
}

TEST_F(ApiTest, HeadersAreCanonicalAndReplaceTheDefaults) {
  // Names are matched without regard to case and values are trimmed, so "accept" and
  // "content-type" here replace the defaults.
  ASSERT_EQ(run({"echo", "-H", "x-custom-THING:  v1 ", "-H", "accept: text/plain", "-H", "Authorization: token other",
                 "-f", "a=b", "-H", "content-type: application/merge-patch+json"}),
            "");
  Seen s = only();
  EXPECT_EQ(s.headerName("X-Custom-Thing"), "X-Custom-Thing");
  EXPECT_EQ(s.header("X-Custom-Thing"), "v1");
  EXPECT_EQ(s.header("Accept"), "text/plain");
  EXPECT_EQ(s.header("Authorization"), "token other");
  EXPECT_EQ(s.header("Content-Type"), "application/merge-patch+json");
  // A second Authorization header would send the saved token beside the user's own, so exactly one
  // must arrive.
  EXPECT_EQ(s.headers.count("Authorization"), 1u);
}

TEST_F(ApiTest, BadInputIsRefusedBeforeAnythingIsSent) {
  struct Case {
    Args args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "API path is required"},
      {{"  "}, "API path is required"},
      {{"user", "-H", "nocolon"}, "invalid header \"nocolon\"; use 'Name: value'"},
      {{"user", "-H", " : v"}, "invalid header \" : v\"; use 'Name: value'"},
      {{"user", "-H", "X-List: 1,2"}, "invalid header \"2\"; use 'Name: value'"},
      {{"user", "-f", "title"}, "field \"title\" must be in key=value form"},
      {{"user", "-F", " =x"}, "field \" =x\" must be in key=value form"},
      {{"user", "--input", "body.json", "-f", "a=b"}, "--input cannot be used with --raw-field or --field"},
      {{"user", "--paginate", "-X", "POST"}, "--paginate requires --method GET"},
      {{"user", "--paginate", "-f", "a=b"}, "--paginate requires --method GET"},
      {{"user", "--paginate", "-X", "GET", "-F", "a=b"}, "--paginate cannot be used with field flags"},
      {{"user", "--paginate", "--input", "body.json"}, "--paginate cannot be used with --input"},
      {{"user", "--input", (std::filesystem::temp_directory_path() / "tarn-no-such-file").string()},
       "open " + (std::filesystem::temp_directory_path() / "tarn-no-such-file").string() +
           ": No such file or directory"},
      {{"user", "-X", "GE T"}, "invalid method \"GE T\""},
      {{"http://localhost:" + std::to_string(server_->port()) + "/api/v1/user"},
       "absolute API URL host \"localhost:" + std::to_string(server_->port()) + "\" does not match base URL host \"127.0.0.1:" +
           std::to_string(server_->port()) + "\""},
      {{"http://127.0.0.1/api/v1/user"},
       "absolute API URL host \"127.0.0.1\" does not match base URL host \"127.0.0.1:" + std::to_string(server_->port()) +
           "\""},
      // The host check comes first; then the scheme must be the base URL's, so the token never
      // leaves over another one.
      {{"https://localhost:" + std::to_string(server_->port()) + "/api/v1/user"},
       "absolute API URL host \"localhost:" + std::to_string(server_->port()) + "\" does not match base URL host \"127.0.0.1:" +
           std::to_string(server_->port()) + "\""},
      {{"https://127.0.0.1:" + std::to_string(server_->port()) + "/api/v1/user"},
       "absolute API URL scheme \"https\" does not match base URL scheme \"http\""},
      {{"http://127.0.0.1:" + std::to_string(server_->port()) + "/api/v1/user", "--base-url",
        "HTTPS://127.0.0.1:" + std::to_string(server_->port()) + "/api/v1"},
       "absolute API URL scheme \"http\" does not match base URL scheme \"https\""},
      {{"user", "--login", "nosuch"}, "login \"nosuch\" not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.error) << (c.args.empty() ? "" : c.args.back());
    // The refusal must come before the network is used, so the server has recorded nothing.
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(out(), "");
  }
}

TEST_F(ApiTest, MissingTokenComesAfterTheArgumentChecks) {
  // Removes the only saved login, and with it both the token and the base URL.
  std::filesystem::remove(dir_ / ".config" / "tarn" / "config.json");
  // Both the field and the token are wrong here, and the field is the one reported.
  EXPECT_EQ(run({"user", "-f", "bad"}), "field \"bad\" must be in key=value form");
  EXPECT_EQ(run({"user"}), "missing Tarnhold token");
  ::setenv("TARNHOLD_TOKEN", " env-tok ", 1);
  // The base URL has to be given by flag, as the config is gone. The blanks around the token from
  // the environment are trimmed.
  ASSERT_EQ(run({"user", "--base-url", base_}), "");
  EXPECT_EQ(only().header("Authorization"), "Bearer env-tok");
  ::unsetenv("TARNHOLD_TOKEN");
}

TEST_F(ApiTest, AbsoluteURLOnTheSameHostIsUsedAsGiven) {
  // The login's host differs from the argument's only in case, which must still count as the same
  // host.
  writeLogin("http://LocalHost:" + std::to_string(server_->port()) + "/api/v1");
  ASSERT_EQ(run({"http://localhost:" + std::to_string(server_->port()) + "/other/path?x=1"}), "");
  Seen s = only();
  // The path replaces the base URL's /api/v1 prefix instead of being appended to it.
  EXPECT_EQ(s.target, "/other/path?x=1");
  EXPECT_EQ(s.header("Authorization"), "Bearer tok");
}

TEST_F(ApiTest, PortTheBaseURLLacksIsAnotherHost) {
  // Port 80 is the default for http, yet writing it out is enough to make the hosts differ,
  // because the comparison does not fill in defaults. The refusal comes before a connection is
  // made.
  EXPECT_EQ(run({"http://localhost:80/user", "--base-url", "http://localhost"}),
            "absolute API URL host \"localhost:80\" does not match base URL host \"localhost\"");
}

TEST_F(ApiTest, InputFileIsSentUnchanged) {
  const std::string file = (dir_ / "body.json").string();
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // command opens the file.
  std::ofstream(file) << "{\"raw\": [1, 2]}\n";
  ASSERT_EQ(run({"echo", "--input", file}), "");
  Seen s = only();
  EXPECT_EQ(s.method, "GET");  // --input alone keeps the method
  // The file is 16 bytes with its line break. The length is checked here because the fake server
  // does not read the body of a GET; the POST below checks the bytes themselves.
  EXPECT_EQ(s.header("Content-Length"), "16");

  ASSERT_EQ(run({"echo", "-X", "POST", "--input", file}), "");
  s = only();
  EXPECT_EQ(s.body, "{\"raw\": [1, 2]}\n");
  EXPECT_EQ(s.header("Content-Type"), "application/json");

  // Empties the file. An empty input still counts as a body, so the Content-Type is sent.
  std::ofstream(file, std::ios::trunc).flush();
  ASSERT_EQ(run({"echo", "-X", "PUT", "-i", file}), "");
  s = only();
  EXPECT_EQ(s.method, "PUT");
  EXPECT_EQ(s.body, "");
  EXPECT_EQ(s.header("Content-Type"), "application/json");
}

TEST_F(ApiTest, InputDashReadsStandardInput) {
  const std::string file = (dir_ / "stdin.txt").string();
  std::ofstream(file) << "from stdin";
  // Keeps the real standard input so that it can be put back after the run.
  int saved = ::dup(STDIN_FILENO);
  int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  // The error is only checked once standard input is restored, because a failing ASSERT returns at
  // once and would leave later tests reading this file.
  std::string error = run({"echo", "-X", "POST", "--input", "-"});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ASSERT_EQ(error, "");
  EXPECT_EQ(only().body, "from stdin");
}

TEST_F(ApiTest, PlaceholdersComeFromTheRepositoryAndTheBranch) {
  // Placeholders are filled in the path and in field values, but not in field keys or headers,
  // which the body and X-Repo below confirm.
  ASSERT_EQ(run({"repos/{owner}/{repo}/branches/{branch}", "-R", "acme/tools", "-f", "head={branch}",
                 "-f", "{owner}=x", "-H", "X-Repo: {repo}"}),
            "");
  Seen s = only();
  EXPECT_EQ(s.target, "/api/v1/repos/acme/tools/branches/main");
  EXPECT_EQ(s.body, R"({"head":"main","{owner}":"x"})");
  EXPECT_EQ(s.header("X-Repo"), "{repo}");
  // {branch} occurs twice, in the path and in a field, yet is looked up once.
  EXPECT_EQ(branchLookups_, 1);

  // A branch name of blanks only is treated as no branch, and the command stops before sending.
  branch_ = "  ";
  EXPECT_EQ(run({"repos/{owner}/{repo}/{branch}", "-R", "acme/tools"}),
            "current git branch is required for {branch}; run in a git repository with a checked-out branch");
  EXPECT_TRUE(seen().empty());
}

TEST_F(ApiTest, OwnerPlaceholderOutsideAGitWorkingCopyNeedsTheRepoFlag) {
  auto saved = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is changed only around the run and
  // restored before the checks.
  std::filesystem::current_path(dir_);
  std::string error = run({"repos/{owner}/{repo}/issues"});
  std::filesystem::current_path(saved);
  EXPECT_EQ(error, "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository with remote origin");
  EXPECT_TRUE(seen().empty());
}

TEST_F(ApiTest, JSONFormatsReencodeTheAnswer) {
  ASSERT_EQ(run({"user", "--json"}), "");
  // Decoding and encoding again sorts the keys and escapes "<" and ">". The id ends in 568 instead
  // of 567 because doubles of this size are two apart.
  EXPECT_EQ(out(),
            "{\n  \"a\": [\n    1.5,\n    \"\\u003cx\\u003e\"\n  ],\n  \"b\": 1,\n  \"id\": 12345678901234568,\n"
            "  \"login\": \"me\"\n}\n");
  ASSERT_EQ(run({"user", "-o", "json-compact"}), "");
  EXPECT_EQ(out(), "{\"a\":[1.5,\"\\u003cx\\u003e\"],\"b\":1,\"id\":12345678901234568,\"login\":\"me\"}\n");
  ASSERT_EQ(run({"user", "--json", "--jq", ".login"}), "");
  // A string result of the filter is printed without its JSON quotes.
  EXPECT_EQ(out(), "me\n");
}

TEST_F(ApiTest, NegativeZeroKeepsItsSign) {
  api_.answer("GET /api/v1/zeros", 200, "[-0,-0.0]");
  // The atan2 row shows that the sign also reaches the filter: with -1 as second argument,
  // negative zero gives -pi where positive zero would give +pi.
  const struct {
    Args flags;
    std::string out;
  } cases[] = {
      {{"--json-compact"}, "[-0,-0]\n"},
      {{"--json"}, "[\n  -0,\n  -0\n]\n"},
      {{"--json-compact", "--jq", "."}, "[-0,-0]\n"},
      {{"--json-compact", "--jq", "map(atan2(.; -1))"}, "[-3.141592653589793,-3.141592653589793]\n"},
  };
  for (const auto& c : cases) {
    Args args = {"zeros"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(args), "");
    EXPECT_EQ(out(), c.out);
  }
}

// A filter's result is printed whole however deep it nests: its depth costs no stack.
TEST_F(ApiTest, DeepJQResultsPrintWhole) {
  // Builds the compact text: nested(2, "[", "]", "null") is [[null]] and a line break.
  const auto nested = [](int depth, std::string_view open, std::string_view close, std::string_view inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text + "\n";
  };
  // Indented, each level on lines of its own, two blanks deeper.
  const auto indented = [](int depth, bool objects) {
    // For two arrays this gives "[", then "[" after two blanks, null after four, and the closing
    // brackets at two and zero blanks.
    std::string text;
    for (int i = 0; i < depth; ++i) {
      text += objects ? "{\n" + std::string(2 * (i + 1), ' ') + "\"a\": " : "[\n" + std::string(2 * (i + 1), ' ');
    }
    text += "null";
    // Appended piece by piece: GCC 12 at -O3 warns of "\n" + a temporary (-Wstringop-overflow).
    for (int i = depth - 1; i >= 0; --i) {
      text += '\n';
      text.append(2 * i, ' ');
      text += objects ? '}' : ']';
    }
    return text + "\n";
  };
  // Each reduce step wraps the previous result once more, so the range is the depth. Indented text
  // grows with the square of the depth: 2000 levels already hold 8,000,000 blanks, hence the
  // smaller range there. The {b, a} row also expects its keys sorted.
  const struct {
    std::string format;
    std::string filter;
    std::string out;
  } cases[] = {
      {"--json-compact", "reduce range(100000) as $x (null; [.])", nested(100000, "[", "]", "null")},
      {"--json-compact", "reduce range(100000) as $x (null; {a: .})", nested(100000, "{\"a\":", "}", "null")},
      {"--json-compact", "reduce range(50000) as $x (\"<\"; {b: [.], a: 1})",
       nested(50000, "{\"a\":1,\"b\":[", "]}", "\"\\u003c\"")},
      {"--json", "reduce range(2000) as $x (null; [.])", indented(2000, false)},
      {"--json", "reduce range(2000) as $x (null; {a: .})", indented(2000, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " " + c.filter);
    ASSERT_EQ(run({"user", c.format, "--jq", c.filter}), "");
    // Compares inside EXPECT_TRUE so that a failure prints two sizes and not megabytes of
    // brackets.
    EXPECT_TRUE(out() == c.out) << out().size() << " bytes, " << c.out.size() << " wanted";
  }
}

TEST_F(ApiTest, EmptyAnswer) {
  ASSERT_EQ(run({"empty"}), "");
  EXPECT_EQ(out(), "");
  // An empty body is no JSON value, so asking for JSON fails, while --silent below skips the
  // decoding and succeeds.
  EXPECT_THAT(run({"empty", "--json"}), StartsWith("decode API response JSON: "));
  ASSERT_EQ(run({"empty", "--json", "--silent"}), "");
}

TEST_F(ApiTest, FailedAnswerReportsTheStartOfItsBody) {
  // The limit of 4096 bytes applies before the leading blanks are trimmed: 2 blanks, 24 bytes of
  // message with its line break and 4070 x's make 4096.
  EXPECT_EQ(run({"missing"}), "API request failed: status 404: {\"message\":\"Not Found\"}\n" + std::string(4096 - 26, 'x'));
  EXPECT_EQ(out(), "");
  // The head is printed although the command fails; the body goes only into the error text.
  EXPECT_THAT(run({"missing", "--include"}), StartsWith("API request failed: status 404: "));
  EXPECT_THAT(out(), StartsWith("HTTP/1.1 404 Not Found\n"));
  EXPECT_THAT(out(), ::testing::EndsWith("\r\n\n"));
}

TEST_F(ApiTest, IncludeWritesTheStatusLineAndSortedHeaders) {
  ASSERT_EQ(run({"user", "--include"}), "");
  std::string text = out();
  ASSERT_THAT(text, StartsWith("HTTP/1.1 200 OK\n"));
  // The status line ends in a bare line break, header lines end in "\r\n", and a bare line break
  // closes the head. This sequence therefore marks the end of the last header.
  size_t end = text.find("\r\n\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(text.substr(end + 3), R"({"login":"me","b":1,"a":[1.5,"<x>"],"id":12345678901234567})");
  std::vector<std::string> names;
  // Skips the 16 bytes of "HTTP/1.1 200 OK\n" and keeps the "\r\n" of the last header, so each
  // line read still ends in "\r".
  std::istringstream lines(text.substr(16, end + 2 - 16));
  for (std::string line; std::getline(lines, line);) {
    ASSERT_THAT(line, ::testing::EndsWith("\r"));
    names.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_THAT(names, ::testing::Contains("X-Test"));
  EXPECT_THAT(text, HasSubstr("X-Test: yes\r\n"));
  // The login's token is "tok", so this catches it wherever it might be printed.
  EXPECT_THAT(text, Not(HasSubstr("tok")));

  ASSERT_EQ(run({"empty", "--include"}), "");
  EXPECT_THAT(out(), StartsWith("HTTP/1.1 204 No Content\n"));
}

TEST_F(ApiTest, PaginateFollowsNextLinks) {
  linkBase_ = server_->baseURL();
  ASSERT_EQ(run({"pages", "--paginate"}), "");
  // Raw bodies are joined as they come, with no separator added between pages.
  EXPECT_EQ(out(), "[1][2][3]");
  auto all = seen();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].target, "/api/v1/pages?page=2");
  EXPECT_EQ(all[2].header("Authorization"), "Bearer tok");

  ASSERT_EQ(run({"pages", "--paginate", "--silent"}), "");
  EXPECT_EQ(out(), "");
  // Hiding the output does not shorten the chain: all three pages are still fetched.
  EXPECT_EQ(seen().size(), 3u);

  // --silent hides the bodies but not the heads that --include asks for, so one status line per
  // page remains.
  ASSERT_EQ(run({"pages", "--paginate", "--silent", "--include"}), "");
  std::string text = out();
  size_t count = 0;
  for (size_t at = 0; (at = text.find("HTTP/1.1 200 OK\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 3u);

  ASSERT_EQ(run({"pages", "--json-compact", "--paginate"}), "");
  EXPECT_EQ(out(), "[1]\n[2]\n[3]\n");

  // Without --paginate only the first page is fetched.
  ASSERT_EQ(run({"pages"}), "");
  EXPECT_EQ(seen().size(), 1u);
}

// Each page is read to its end, so that one connection serves them all.
TEST_F(ApiTest, PaginateKeepsOneConnectionUnderEveryFormat) {
  // Holds the expected text of all 30 pages, "[1]" to "[30]", each on its own line.
  std::string raw, compact;
  for (int page = 1; page <= 30; ++page) {
    // Appended piece by piece: GCC 12 at -O3 warns of "[" + a temporary (-Wstringop-overflow).
    std::string line = "[";
    line += std::to_string(page);
    line += "]\n";
    raw += line;
    compact += line;
  }
  const struct {
    Args flags;
    std::string wantOut;
  } cases[] = {
      {{}, raw},
      {{"--json"}, ""},
      {{"--json-compact"}, compact},
      {{"--silent"}, ""},
      {{"--json", "--silent"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Args args = {"many", "--paginate"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // The counter runs for the server's whole life, so only the difference belongs to this run.
    const int before = server_->connectionsAccepted();
    ASSERT_EQ(run(args), "");
    EXPECT_EQ(server_->connectionsAccepted() - before, 1);
    EXPECT_EQ(seen().size(), 30u);
    // The indented form is checked by its first and last pages only; the empty wantOut of that row
    // is not compared.
    if (c.flags == Args{"--json"}) {
      EXPECT_THAT(out(), StartsWith("[\n  1\n]\n[\n  2\n]\n"));
      EXPECT_THAT(out(), ::testing::EndsWith("[\n  30\n]\n"));
    } else {
      EXPECT_EQ(out(), c.wantOut);
    }
  }
}

TEST_F(ApiTest, PaginateStopsAtANextLinkAlreadyFetched) {
  ASSERT_EQ(run({"stuck", "--paginate"}), "");
  // Page 1 links to page 2, which links to itself. That URL was already fetched, so the chain ends
  // there without an error.
  EXPECT_EQ(out(), "[1][2]");
  EXPECT_EQ(seen().size(), 2u);
}

TEST_F(ApiTest, NextLinkToAnotherHostOrSchemeStopsAfterThePrintedPage) {
  const std::string port = std::to_string(server_->port());
  const struct {
    std::string linkBase;
    std::string error;
  } cases[] = {
      {"http://localhost:" + port,
       "absolute API URL host \"localhost:" + port + "\" does not match base URL host \"127.0.0.1:" + port + "\""},
      {"https://127.0.0.1:" + port, "absolute API URL scheme \"https\" does not match base URL scheme \"http\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linkBase);
    linkBase_ = c.linkBase;
    // The next link is checked only after the current page is printed, so "[1]" appears along with
    // the error and no second request is made. The link must pass the same host and scheme rules
    // as a URL typed by the user.
    EXPECT_EQ(run({"pages", "--paginate"}), c.error);
    EXPECT_EQ(out(), "[1]");
    EXPECT_EQ(seen().size(), 1u);
  }
}

TEST_F(ApiTest, AbsoluteURLSchemeIsComparedWithoutRegardToCase) {
  ASSERT_EQ(run({"HTTP://127.0.0.1:" + std::to_string(server_->port()) + "/api/v1/user"}), "");
  EXPECT_EQ(only().header("Authorization"), "Bearer tok");
}

TEST_F(ApiTest, RedirectToAnotherHostDropsTheToken) {
  testsupport::FakeService other;
  other.answer("GET /landing", Answer{.body = "moved here", .contentType = "text/plain"});
  // The second service has a different host name and port, so the redirect leaves the configured
  // host.
  redirectTo_ = "http://localhost:" + std::to_string(other.server().port()) + "/landing";
  ASSERT_EQ(run({"redirect"}), "");
  EXPECT_EQ(out(), "moved here");
  ASSERT_EQ(other.requests().size(), 1u);
  // The redirect is followed, but without the bearer token.
  EXPECT_EQ(other.requests()[0].authorization, "<none>");
}

TEST_F(ApiTest, RawAnswerStreamsToTheOutput) {
  std::ostream stream(&streamBuf_);
  ASSERT_EQ(run({"stream"}, &stream), "");
  EXPECT_EQ(streamBuf_.text(), "first;second");
  // The text check above would pass for a buffered answer as well, since the server carries on
  // after its timeout. Only this flag shows that the first part was printed early.
  EXPECT_TRUE(streamed_) << "the first part was held back until the answer ended";
}

TEST_F(ApiTest, AnOutputThatCannotBeWrittenFailsTheCommand) {
  std::ostringstream broken;
  // With badbit set, writes to the stream fail from the start.
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(run({"stream"}, &broken), "write standard output: output stream failed");
}

// Answers that never end, or end too soon, where the command needs only a part of them.
TEST_F(ApiTest, ReadsNoMoreOfTheAnswerThanItUses) {
  using testsupport::RawConnection;
  using testsupport::rawHead;
  // Two blanks and 5000 e's: the first 4096 bytes are kept and the blanks trimmed, which leaves
  // the 4094 e's expected below.
  const std::string errorBody = "  " + std::string(5000, 'e');
  struct Case {
    std::string name;
    Args args;
    testsupport::RawServer::Script script;
    std::string wantError;
    std::string wantOut;
  };
  const Case cases[] = {
      {"error body that never ends", {"x"},
       [](RawConnection& c) {
         // The same limit again: "  boom " takes 7 of the 4096 bytes, so 4096 - 7 e's follow. The
         // stated length is far beyond what is sent before the command has to give up reading.
         c.send(rawHead("HTTP/1.1 500 Internal Server Error", {"Content-Length: 1000000000"}) + "  boom ");
         c.sendForever(std::string(65536, 'e'));
       },
       "API request failed: status 500: boom " + std::string(4096 - 7, 'e'), ""},
      {"error body cut short", {"x"},
       [&](RawConnection& c) {
         c.send(rawHead("HTTP/1.1 500 Internal Server Error", {"Content-Length: 1000000"}) + errorBody);
       },
       "API request failed: status 500: " + std::string(4094, 'e'), ""},
      {"silent on a body that never ends", {"x", "--silent"},
       [](RawConnection& c) {
         c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 1000000000"}));
         c.sendForever(std::string(65536, 's'));
       },
       "", ""},
      {"silent on an endless body of no stated length", {"x", "--silent"},
       [](RawConnection& c) {
         c.send(rawHead("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}));
         // Chunk sizes are hexadecimal: 4000 announces the 0x4000, or 16384, bytes that follow.
         // The closing zero chunk never comes.
         c.sendForever("4000\r\n" + std::string(0x4000, 's') + "\r\n");
       },
       "", ""},
      {"silent on a body cut short", {"x", "--silent", "--include"},
       [](RawConnection& c) { c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 100"}) + "short"); },
       "", "HTTP/1.1 200 OK\nContent-Length: 100\r\n\n"},
      {"json value followed by endless blanks", {"x", "--json"},
       [](RawConnection& c) {
         // The string holds a brace and an escaped quote, neither of which may be taken for the
         // end of the value.
         c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 1000000000000"}) + "  {\"a\": [1, \"}\\\"\"]}");
         c.sendForever(std::string(65536, ' '));
       },
       "", "{\n  \"a\": [\n    1,\n    \"}\\\"\"\n  ]\n}\n"},
      {"json number ended by a blank", {"x", "--json"},
       [](RawConnection& c) {
         // More digits could follow 42, so the number is complete only once the blank after it
         // arrives.
         c.send(rawHead("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "3\r\n42 \r\n");
         c.sendForever("4\r\n    \r\n");
       },
       "", "42\n"},
      {"json value complete before the body is cut short", {"x", "--json"},
       [](RawConnection& c) { c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 100"}) + "[1]\n"); },
       "", "[\n  1\n]\n"},
      {"json value with stray bytes arriving after blanks", {"x", "--json"},
       [](RawConnection& c) {
         c.send(rawHead("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "3\r\n[1]\r\n");
         // The pauses make it likely that the value, the blanks and the stray bytes are read
         // separately, so the error cannot depend on their arriving together.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         c.send("2\r\n  \r\n");
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         c.send("3\r\n[2]\r\n0\r\n\r\n");
       },
       "decode API response JSON", ""},
      {"json value with stray bytes after it", {"x", "--json"},
       [](RawConnection& c) { c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 7"}) + "[1] [2]"); },
       "decode API response JSON", ""},
      {"redirect whose body never ends", {"x"},
       [](RawConnection& c) {
         // The same script answers both requests, so it tells them apart by the request line. The
         // redirect's own body never ends and must not be waited for.
         if (c.request().starts_with("GET /final ")) {
           c.send(rawHead("HTTP/1.1 200 OK", {"Content-Length: 4"}) + "done");
           return;
         }
         c.send(rawHead("HTTP/1.1 302 Found", {"Location: /final", "Content-Length: 1000000000"}));
         c.sendForever(std::string(65536, 'r'));
       },
       "", "done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RawServer raw(c.script);
    // The saved login has to follow the raw server, as each one is new and has its own URL.
    writeLogin(raw.baseURL());
    std::string err = run(c.args);
    if (c.wantError.empty()) {
      EXPECT_EQ(err, "");
    } else {
      // Decoding errors go on with details that the table leaves out, so only their start is
      // compared. Failed requests are compared in full below, which also checks where the body is
      // cut.
      EXPECT_THAT(err, StartsWith(c.wantError));
    }
    if (c.wantError.starts_with("API request failed")) {
      EXPECT_EQ(err, c.wantError);
    }
    EXPECT_EQ(out(), c.wantOut);
  }
}

// What the server sends in a header value never becomes a line of its own in --include.
TEST_F(ApiTest, IncludeShowsNoForgedHeaderLine) {
  testsupport::RawServer raw([](testsupport::RawConnection& c) {
    // The lone carriage return inside the value is printed as a blank, so "Forged: yes" stays on
    // the X-Evil line.
    c.send(testsupport::rawHead("HTTP/1.1 200 OK", {"X-Evil: a\rForged: yes", "Content-Length: 2"}) + "ok");
  });
  writeLogin(raw.baseURL());
  ASSERT_EQ(run({"x", "--include"}), "");
  EXPECT_EQ(out(), "HTTP/1.1 200 OK\nContent-Length: 2\r\nX-Evil: a Forged: yes\r\n\nok");
}

// Broken heads and framing end the command with a transport error, and print nothing.
TEST_F(ApiTest, BrokenAnswerIsATransportError) {
  // Three ways to break an answer: two Content-Length headers that disagree, a double blank in the
  // status line, and a head that ends before its closing blank line.
  const std::string answers[] = {
      testsupport::rawHead("HTTP/1.1 200 OK", {"Content-Length: 26", "Content-Length: 8"}) + "abcdefghijklmnopqrstuvwxyz",
      testsupport::rawHead("HTTP/1.1  200 OK", {"Content-Length: 2"}) + "ok",
      "HTTP/1.1 200 OK\r\nX-Partial: yes\r\n",
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.substr(0, 20));
    testsupport::RawServer raw([&](testsupport::RawConnection& c) { c.send(answer); });
    writeLogin(raw.baseURL());
    std::string err = run({"x", "--include"});
    // The error names the method and the full URL; what follows depends on the kind of failure and
    // is not compared.
    EXPECT_THAT(err, StartsWith("Get \"" + raw.baseURL() + "/x\": "));
    // Even with --include the status line is not printed, although the server did send one.
    EXPECT_EQ(out(), "");
  }
}

}  // namespace
}  // namespace tarn::commands::api
