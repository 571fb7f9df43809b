/*
 * Pins the exact bytes and error prefixes that the output functions produce. Most tests walk a
 * table of cases, rendering each into a fresh stream and comparing the whole text, with the case's
 * name traced on failure. The shared fixtures are a two-item list, a builder of service errors,
 * and two kinds of failing stream: one that refuses at once and one that fails when flushed. The
 * tests move from plain JSON through jq, lists and tables to error reports, and end with control
 * characters arriving from outside.
 */
#include "internal/output/output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "internal/auth/missing_token.hpp"
#include "platform/json/reader.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"
#include "testsupport/assert_ok.hpp"

namespace tarn::output {
namespace {

using platform::Error;

// A small record whose fields show both sides of leaving out empty values: an id and name that are
// set, and a flag that may be false.
struct Item {
  int64_t ID = 0;
  std::string Name;
  bool Open = false;
};

// Printed keys follow this order. No field here is marked Written::Always, so an `Open` of false
// leaves no "open" key, which many expected texts below rely on.
constexpr auto jsonFields(const Item*) {
  using namespace platform::json;
  return fields("Item", field("id", &Item::ID), field("name", &Item::Name),
                field("open", &Item::Open));
}

// Holds one double, so a test can pass in a NaN, which JSON cannot express, and make the encoding
// step itself fail.
struct Measure {
  double Value = 0;
};

constexpr auto jsonFields(const Measure*) {
  using namespace platform::json;
  return fields("Measure", field("value", &Measure::Value, Written::Always));
}

// The second item is the interesting one: its name holds the three characters that JSON output
// escapes, and its false flag drops a key. Changing either breaks expectations throughout the
// tests.
const std::vector<Item> items = {{1, "alpha", true}, {2, "<b>&", false}};

// Wraps a service error as the payload, with the service's own text as message. Every status but
// 404 gets the 500 wording; in the 403 and 415 cases this stays out of sight, because their
// non-empty message replaces the text.
Error apiError(int64_t status, std::string message, std::string requestID) {
  tarnhold::Error api;
  api.StatusCode = status;
  api.Status = std::to_string(status) + (status == 404 ? " Not Found" : " Internal Server Error");
  api.Message = std::move(message);
  api.RequestID = std::move(requestID);
  return Error::withPayload(api.text(), api);
}

// A stream whose every write fails, as a closed pipe does.
std::ostream& brokenStream() {
  // Static so that the returned reference stays valid after the call. The bad bit is set on each
  // call and no test clears it, so writes to this stream are dropped and its state stays failed.
  static std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  return broken;
}

// Takes every write into its buffer and fails only when flushed, as the buffered standard
// output does on a full disk.
class FailsOnFlush : public std::streambuf {
 protected:
  // This and xsputn claim that every character was taken, so the stream looks healthy after a
  // write. The -1 from sync is what makes std::ostream::flush set the bad bit, and without a flush
  // the loss would go unseen.
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int sync() override { return -1; }
};

// Runs every kind of renderer against a stream that accepts data and then fails to flush. Dropping
// the flush from writeText or from the table's path would make the matching cases report success.
TEST(Renderers, WriteFailuresThatShowOnlyWhenFlushedAreReported) {
  struct Case {
    std::string name;
    std::function<platform::Result<>(std::ostream&)> render;
    // Empty where the write error is returned without a wrapping context; StartsWith then accepts
    // any message, and the case checks just that there is a failure.
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"json", [](std::ostream& w) { return JSON(w, items); }, "write json: "},
      {"compact", [](std::ostream& w) { return JSONCompact(w, items); }, "write json: "},
      {"jq", [](std::ostream& w) { return JQ(w, items, ".[].id", true); }, "write jq output: "},
      {"list", [](std::ostream& w) { return RenderList(w, "json", {}, items); }, "write json: "},
      {"table", [](std::ostream& w) { return RenderList(w, "table", {{"A"}}, items); }, "flush table: "},
      {"success message", [](std::ostream& w) { return Success(w, "", "Done", items, false); }, ""},
      {"error text", [](std::ostream& w) { return RenderCommandError(w, Error("boom"), false, ""); }, ""},
      {"error json", [](std::ostream& w) { return RenderCommandError(w, Error("boom"), true, ""); },
       "write json: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the stream that points at it, so it is destroyed after it.
    FailsOnFlush buffer;
    std::ostream w(&buffer);
    auto result = c.render(w);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message(), ::testing::StartsWith(c.prefix));
  }
}

TEST(JSON, IndentedAndCompactWithEscapingAndNewline) {
  std::ostringstream pretty, compact;
  ASSERT_TRUE(JSON(pretty, items));
  ASSERT_TRUE(JSONCompact(compact, items));
  EXPECT_EQ(pretty.str(),
            "[\n"
            "  {\n"
            "    \"id\": 1,\n"
            "    \"name\": \"alpha\",\n"
            "    \"open\": true\n"
            "  },\n"
            "  {\n"
            "    \"id\": 2,\n"
            "    \"name\": \"\\u003cb\\u003e\\u0026\"\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(compact.str(),
            "[{\"id\":1,\"name\":\"alpha\",\"open\":true},{\"id\":2,\"name\":\"\\u003cb\\u003e\\u0026\"}]\n");
}

// The initialiser is out of order on purpose; std::map iterates by key, so "C++" comes first
// although it was listed second.
TEST(JSON, MapKeysAreSorted) {
  std::map<std::string, int64_t> languages = {{"Rust", 3}, {"C++", 10}, {"Go", 7}};
  std::ostringstream out;
  ASSERT_TRUE(JSONCompact(out, languages));
  EXPECT_EQ(out.str(), "{\"C++\":10,\"Go\":7,\"Rust\":3}\n");
}

// Encoding and writing fail under the same "write json" prefix. The NaN case also checks that the
// stream stays empty, which holds because the text is finished before any of it is written.
TEST(JSON, FailuresAreWrapped) {
  Measure bad{std::nan("")};
  std::ostringstream out;
  auto encoded = JSON(out, bad);
  ASSERT_FALSE(encoded);
  EXPECT_THAT(encoded.error().message(), ::testing::StartsWith("write json: "));
  EXPECT_EQ(out.str(), "");

  auto written = JSONCompact(brokenStream(), items);
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error().message(), ::testing::StartsWith("write json: "));
}

// Two empty options surround the first expression and must be skipped, not called. The later
// ".[1].id" wins, so the id 2 is printed. An empty expression leaves the plain JSON form in place,
// compact here as asked.
TEST(JSON, OptionsApplyInOrderAndSkipEmptyEntries) {
  std::ostringstream out;
  ASSERT_TRUE(JSON(out, items, {RenderOption{}, WithJQ(".[0].id"), RenderOption{}, WithJQ(".[1].id")}));
  EXPECT_EQ(out.str(), "2\n");
  std::ostringstream plain;
  ASSERT_TRUE(JSONCompact(plain, Item{7, "x", false}, {WithJQ("")}));
  EXPECT_EQ(plain.str(), "{\"id\":7,\"name\":\"x\"}\n");
}

struct JQCase {
  std::string expression;
  bool compact;
  std::string output;
};

// A string result is printed raw, but the same name within an array is quoted and escaped.
// `.[1].open` gives null because the false flag was never written to the JSON. Object keys come
// back sorted whatever the expression's order, and an expression with no results prints nothing,
// not even a line break.
TEST(JQ, WritesTextsRawAndOtherValuesAsJSON) {
  const std::vector<JQCase> cases = {
      {".[].name", false, "alpha\n<b>&\n"},
      {".[0]", false, "{\n  \"id\": 1,\n  \"name\": \"alpha\",\n  \"open\": true\n}\n"},
      {".[0]", true, "{\"id\":1,\"name\":\"alpha\",\"open\":true}\n"},
      {"[.[].name]", true, "[\"alpha\",\"\\u003cb\\u003e\\u0026\"]\n"},
      {".[1].open", true, "null\n"},
      {"map(.id) | add", true, "3\n"},
      {"{z: 1, a: 2}", true, "{\"a\":2,\"z\":1}\n"},
      {".[] | select(.id > 5)", false, ""},
      {"empty", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    std::ostringstream out;
    auto result = JQ(out, items, c.expression, c.compact);
    ASSERT_OK(result);
    EXPECT_EQ(out.str(), c.output);
  }
}

// 9007199254740993 is 2^53 + 1, which no double can hold; it lies halfway between two neighbours
// and rounds to the even one, 9007199254740992. `keys` on the second item lists just id and name,
// as its false flag is absent.
TEST(JQ, SeesTheJSONThatWouldBePrinted) {
  // Keys left out of the JSON are absent for the expression too, and integers are doubles.
  std::ostringstream out;
  ASSERT_TRUE(JQ(out, std::map<std::string, int64_t>{{"id", 9007199254740993}}, ".id", true));
  EXPECT_EQ(out.str(), "9007199254740992\n");
  std::ostringstream keys;
  ASSERT_TRUE(JQ(keys, items[1], "keys", true));
  EXPECT_EQ(keys.str(), "[\"id\",\"name\"]\n");
}

// Results are written one by one, so 1 and 2 are already out when the third input raises the
// error. The output is kept, and the failure is reported under the run step's prefix.
TEST(JQ, ErrorsAfterResultsKeepWhatWasWritten) {
  std::ostringstream out;
  auto result = JQ(out, std::vector<int64_t>{1, 2, 3}, ".[] | if . == 3 then error(\"boom\") else . end", true);
  ASSERT_FALSE(result);
  EXPECT_EQ(out.str(), "1\n2\n");
  EXPECT_THAT(result.error().message(), ::testing::StartsWith("run jq expression: "));
  EXPECT_THAT(result.error().message(), ::testing::HasSubstr("boom"));
}

// Each stage has its own prefix, so a user can tell a bad expression from a broken pipe or a value
// that cannot be encoded. The NaN fails while the JSON is being made, before the expression is
// looked at.
TEST(JQ, ParseAndWriteFailuresNamedByStep) {
  std::ostringstream out;
  auto parse = JQ(out, items, ".[", false);
  ASSERT_FALSE(parse);
  EXPECT_THAT(parse.error().message(), ::testing::StartsWith("parse jq expression: "));
  EXPECT_EQ(out.str(), "");

  auto write = JQ(brokenStream(), items, ".[].id", false);
  ASSERT_FALSE(write);
  EXPECT_THAT(write.error().message(), ::testing::StartsWith("write jq output: "));

  auto marshal = JQ(out, Measure{std::nan("")}, ".", false);
  ASSERT_FALSE(marshal);
  EXPECT_THAT(marshal.error().message(), ::testing::StartsWith("marshal jq input: "));
}

// Calls jsonValue and writeJQValue directly with a program compiled by hand, the way a caller does
// who needs the steps apart. The input is moved into the run and cannot be used for another.
TEST(JQ, HalvesMatchTheWhole) {
  auto value = jsonValue(items);
  ASSERT_TRUE(value);
  auto program = platform::jq::Program::compile(".[1].name, .[1], (.[0].id | type), .[0]");
  ASSERT_TRUE(program);
  std::ostringstream out;
  int n = 0;
  ASSERT_TRUE((*program)->run(std::move(*value), [&](const platform::jq::Value& r) {
    // The counter makes the first three results compact and the fourth indented, so one run covers
    // both layouts: ++n gives 1, 2 and 3, then 4 fails the test `< 4`.
    return writeJQValue(out, r, ++n < 4);
  }));
  EXPECT_EQ(out.str(),
            "<b>&\n{\"id\":2,\"name\":\"\\u003cb\\u003e\\u0026\"}\nnumber\n"
            "{\n  \"id\": 1,\n  \"name\": \"alpha\",\n  \"open\": true\n}\n");
}

// What jq sees of a list's text and what it prints back, pinned byte for byte: keys in
// sorted byte order (of duplicates the last), every number a double, integral results as
// integers, and the reader's errors with offsets into the whole text.
TEST(JQ, ListTextInAndResultsOut) {
  using namespace std::string_literals;
  struct Case {
    std::vector<std::string> pieces;
    std::string expression;
    bool compact;
    std::string want;  // the output, then "error: " and the error when there is one
  };
  // One level past the reader's limit. The expected error names 1016 levels, so the text opens
  // with 1017 brackets, and the one refused is at offset 1016, counting from zero. A change of the
  // limit must be matched in that literal.
  constexpr int kDeep = platform::json::Reader::kMaxPrintedDepth + 1;
  const std::string deep = std::string(kDeep, '[') + std::string(kDeep, ']');
  // A repeated key replaces the earlier value whole: `b` ends as {"x":4}, with no trace of `y`. A
  // number too small for a double, 1e-400, becomes 0, while 1e400 is refused. Offsets count across
  // pieces: in "[1" then ",1e400]" the bad number starts at 3, although it is at 1 within its own
  // piece.
  const std::vector<Case> cases = {
      {{R"({"b":1,"a":2,"B":3,"\u00e9":4,"_":5,"":6})"}, "keys_unsorted, (to_entries | map(.key)), [.[]]", true,
       "[\"\",\"B\",\"_\",\"a\",\"b\",\"é\"]\n[\"\",\"B\",\"_\",\"a\",\"b\",\"é\"]\n[6,3,5,2,1,4]\n"},
      {{R"({"a":1,"b":{"y":2},"a":3,"b":{"x":4}})"}, "., keys_unsorted", true, "{\"a\":3,\"b\":{\"x\":4}}\n[\"a\",\"b\"]\n"},
      {{"[9007199254740993,18446744073709551615,18446744073709551616,-9223372036854775808,"
        "-0,-0.0,0.0,1e-400,0.1,1.5e300,123456789012345678901234567890,1E2]"},
       ".", true,
       "[9007199254740992,18446744073709552000,18446744073709552000,-9223372036854776000,-0,-0,0,0,0.1,1.5e+300,"
       "1.2345678901234568e+29,100]\n"},
      {{"[-0.0,9223372036854775807,-9223372036854775809,4.5]"}, "map(tostring), map(. * 1)", true,
       "[\"-0\",\"9223372036854776000\",\"-9223372036854776000\",\"4.5\"]\n[-0,9223372036854776000,-9223372036854776000,4.5]\n"},
      {{"[{\"a\":1,\"s\":\"x\\u0000y\"}", ",{\"a\":2,\"s\":\"<\\n>\"}", "]"}, ".[].s, .[].a, (.[1] | tojson)", false,
       "x\0y\n<\n>\n1\n2\n{\"a\":2,\"s\":\"<\\n>\"}\n"s},
      {{R"({"z":{"y":1,"x":[]},"a":{}})"}, ".", false, "{\n  \"a\": {},\n  \"z\": {\n    \"x\": [],\n    \"y\": 1\n  }\n}\n"},
      {{"null"}, "-0, 0.5, 1e19, 1e300, -1e-7, {b: true, a: null}", true,
       "-0\n0.5\n10000000000000000000\n1e+300\n-1e-7\n{\"a\":null,\"b\":true}\n"},
      {{"[1]"}, ".[0], nan", true, "1\nerror: write jq output: json: unsupported value: NaN"},
      {{"[1]"}, "[infinite]", true, "error: write jq output: json: unsupported value: +Inf"},
      {{"[1e400]"}, ".", true, "error: prepare jq input: json: number 1e400 out of range at offset 1"},
      {{"[1", ",1e400]"}, ".", true, "error: prepare jq input: json: number 1e400 out of range at offset 3"},
      {{deep}, ".", true, "error: prepare jq input: json: nesting deeper than 1016 levels at offset 1016"},
      {{"[1,", "2] x"}, ".", true, "error: prepare jq input: json: invalid character 'x' after top-level value at offset 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    std::ostringstream out;
    // The pieces are copied because JSONText consumes them and the cases are const. The empty
    // braces stand for an encoding status without error.
    auto result = JSONText(out, std::vector<std::string>(c.pieces), {}, c.compact, {WithJQ(c.expression)});
    // Joins output and error into one string, so a case also pins what was written before the
    // failure, as in "1\nerror: ...".
    EXPECT_EQ(out.str() + (result ? "" : "error: " + result.error().message()), c.want);
  }
}

// The same data as `items` in table form. The name appears unescaped in tables, since `<`, `>` and
// `&` are special to the JSON writer alone.
const Rows itemRows = {{"ID", "NAME"}, {"1", "alpha"}, {"2", "<b>&"}};

// "table" and the empty format must give identical text.
TEST(RenderList, DispatchesByFormat) {
  struct Case {
    std::string format;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"table", "ID  NAME\n1   alpha\n2   <b>&\n"},
      {"", "ID  NAME\n1   alpha\n2   <b>&\n"},
      {"json-compact", "[{\"id\":1,\"name\":\"alpha\",\"open\":true},{\"id\":2,\"name\":\"\\u003cb\\u003e\\u0026\"}]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::ostringstream out;
    ASSERT_TRUE(RenderList(out, c.format, itemRows, items));
    EXPECT_EQ(out.str(), c.output);
  }
  std::ostringstream jq;
  ASSERT_TRUE(RenderList(jq, "json", itemRows, items, {WithJQ(".[0].name")}));
  EXPECT_EQ(jq.str(), "alpha\n");
  std::ostringstream tableIgnoresJQ;
  // The expression `.[` does not compile, so success here proves that the table path never looks
  // at the jq options.
  ASSERT_TRUE(RenderList(tableIgnoresJQ, "table", {{"A"}}, items, {WithJQ(".[")}));
  EXPECT_EQ(tableIgnoresJQ.str(), "A\n");
}

// The refused name is quoted in the message, and nothing may reach the output before the refusal.
TEST(RenderList, UnknownFormatIsRefusedQuoted) {
  std::ostringstream out;
  auto result = RenderList(out, "yaml", itemRows, items);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "unsupported output format \"yaml\"");
  EXPECT_EQ(out.str(), "");
}

// Quiet silences the human message but not the JSON, which scripts still read. The final check
// shows that a jq option filters the JSON form of a success report as well.
TEST(Success, JSONFormatsIgnoreQuiet) {
  struct Case {
    std::string format;
    bool quiet;
    std::string output;
  };
  const Item changed{5, "done", false};
  const std::vector<Case> cases = {
      {"json", true, "{\n  \"id\": 5,\n  \"name\": \"done\"\n}\n"},
      {"json-compact", true, "{\"id\":5,\"name\":\"done\"}\n"},
      {"json-compact", false, "{\"id\":5,\"name\":\"done\"}\n"},
      {"table", true, ""},
      {"", true, ""},
      {"table", false, "Closed issue #5\n"},
      {"", false, "Closed issue #5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + (c.quiet ? " quiet" : ""));
    std::ostringstream out;
    ASSERT_TRUE(Success(out, c.format, "Closed issue #5", changed, c.quiet));
    EXPECT_EQ(out.str(), c.output);
  }
  std::ostringstream jq;
  ASSERT_TRUE(Success(jq, "json", "msg", changed, false, {WithJQ(".name")}));
  EXPECT_EQ(jq.str(), "done\n");
}

// A column is as wide as its widest cell plus two spaces, counted over neighbouring lines that
// have a cell after it. NUMBER takes 6 + 2 = 8, so "12345" gets three spaces. The last cell of a
// line sets no width, which is why the long "Showing" line leaves the ID column narrow. `é` counts
// as one character although it takes two bytes.
TEST(Table, AlignsColumnsOverTheLinesThatHaveThem) {
  struct Case {
    std::string name;
    Rows rows;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"no rows", {}, ""},
      {"uneven rows",
       {{"NUMBER", "TITLE", "STATE"}, {"1", "Fix", "open"}, {"12345", "x"}},
       "NUMBER  TITLE  STATE\n1       Fix    open\n12345   x\n"},
      {"single cell line does not widen",
       {{"Showing 2 of 40 items on page 1"}, {"ID", "NAME"}, {"1", "a"}},
       "Showing 2 of 40 items on page 1\nID  NAME\n1   a\n"},
      {"empty row is an empty line and splits blocks",
       {{"LONGKEY", "v"}, {}, {"k", "v"}},
       "LONGKEY  v\n\nk  v\n"},
      {"characters, not bytes", {{"é", "x"}, {"ab", "y"}}, "é   x\nab  y\n"},
      {"empty cells are padded", {{"", "b"}, {"a", ""}}, "   b\na  \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    ASSERT_TRUE(Table(out, c.rows));
    EXPECT_EQ(out.str(), c.output);
  }
}

// The stream is already bad here, unlike the flush-only failure tested above; both must surface
// under the same prefix.
TEST(Table, FlushFailureIsWrapped) {
  auto result = Table(brokenStream(), itemRows);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(), ::testing::StartsWith("flush table: "));
}

// `want` is filled by position: error text, kind, status, request id. Fields left off keep their
// defaults, so a case without a status expects 0.
struct ClassifyCase {
  std::string name;
  Error err;
  ErrorResponse want;
};

// The cases pin which check wins when several could match, and what becomes of the wrapping
// context. A service message replaces it, an empty service message leaves the full text, a partial
// success puts its own context back in front, and a missing token drops it.
TEST(ClassifyError, KindStatusAndText) {
  const std::vector<ClassifyCase> cases = {
      {"plain", Error("unexpected argument \"x\""), {"unexpected argument \"x\"", "validation"}},
      {"not found replaces context by message",
       Error::wrap("get issue", apiError(404, "Not Found", "req-1")),
       {"Not Found", "not_found", 404, "req-1"}},
      {"api without message keeps its text",
       Error::wrap("list issues", apiError(500, "", "")),
       {"list issues: tarnhold: 500 Internal Server Error", "api", 500}},
      {"api beats unsupported", apiError(415, "Unsupported Media Type", ""),
       {"Unsupported Media Type", "api", 415}},
      {"missing token drops context", Error::wrap("resolve credentials", auth::ErrMissingToken()),
       {"missing Tarnhold token", "auth"}},
      {"cancelled", Error::wrap("list runs", platform::ErrCancelled()),
       {"list runs: context canceled", "cancelled"}},
      {"network", Error::wrap("get user", Error::withPayload("dial tcp: unsupported protocol",
                                                              platform::NetworkError{"refused"})),
       {"get user: dial tcp: unsupported protocol", "network"}},
      {"unsupported in any case", Error("UnSupported output format \"yaml\""),
       {"UnSupported output format \"yaml\"", "unsupported"}},
      {"partial success keeps its context before the message",
       Error::withPayload("issue #12 created, but linking to parent #3 failed: tarnhold: 404 Not Found",
                          PartialSuccess{"issue #12 created, but linking to parent #3 failed"},
                          apiError(404, "Not Found", "req-9")),
       {"issue #12 created, but linking to parent #3 failed: Not Found", "not_found", 404, "req-9"}},
      {"partial success without a message keeps its whole text",
       Error::withPayload("issue #12 created, but linking to parent #3 failed: tarnhold: 500 Internal Server Error",
                          PartialSuccess{"issue #12 created, but linking to parent #3 failed"},
                          apiError(500, "", "")),
       {"issue #12 created, but linking to parent #3 failed: tarnhold: 500 Internal Server Error", "api", 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = classifyError(c.err);
    EXPECT_EQ(got.Error, c.want.Error);
    EXPECT_EQ(got.Kind, c.want.Kind);
    EXPECT_EQ(got.Status, c.want.Status);
    EXPECT_EQ(got.RequestID, c.want.RequestID);
    // The classifier leaves command and hint alone; RenderCommandError fills them in, knowing the
    // command path.
    EXPECT_EQ(got.Command, "");
    EXPECT_EQ(got.Hint, "");
  }
}

struct ReportCase {
  std::string name;
  Error err;
  bool json;
  std::string command;
  std::string output;
};

// The text form adds the status, and the request id if there is one. The JSON form leaves out keys
// whose value is empty or zero, such as "status" for a local error and "command" for an empty
// path. The --yes hint shows in JSON, while the text report of the same error stays a single line.
TEST(RenderCommandError, TextAndJSONReports) {
  const std::string tokenHint =
      "Run `tarn auth login add \\u003cname\\u003e --token \\\"$TARNHOLD_TOKEN\\\"` or set "
      "TARNHOLD_TOKEN.";  // the JSON form escapes < and >
  const std::vector<ReportCase> cases = {
      {"plain text", Error("boom"), false, "issue list", "Error: boom\n"},
      {"api with request id", apiError(404, "Not Found", "req-1"), false, "issue view",
       "Error: Not Found (status 404, request req-1)\n"},
      {"api without request id", apiError(404, "Not Found", ""), false, "issue view",
       "Error: Not Found (status 404)\n"},
      {"api json", apiError(404, "Not Found", "req-1"), true, "issue view",
       "{\n  \"error\": \"Not Found\",\n  \"kind\": \"not_found\",\n  \"status\": 404,\n"
       "  \"request_id\": \"req-1\",\n  \"command\": \"issue view\"\n}\n"},
      {"missing token text", Error::wrap("resolve", auth::ErrMissingToken()), false, "whoami",
       "Error: missing Tarnhold token\n"
       "Run `tarn auth login add <name> --token \"$TARNHOLD_TOKEN\"` or set TARNHOLD_TOKEN.\n"},
      {"missing token json", Error::wrap("resolve", auth::ErrMissingToken()), true, "whoami",
       "{\n  \"error\": \"missing Tarnhold token\",\n  \"kind\": \"auth\",\n  \"command\": \"whoami\",\n"
       "  \"hint\": \"" + tokenHint + "\"\n}\n"},
      {"confirmation hint only in json", Error("deleting release 5 requires --yes"), false,
       "release delete", "Error: deleting release 5 requires --yes\n"},
      {"confirmation hint json", Error("deleting release 5 requires --yes"), true, "release delete",
       "{\n  \"error\": \"deleting release 5 requires --yes\",\n  \"kind\": \"validation\",\n"
       "  \"command\": \"release delete\",\n"
       "  \"hint\": \"Pass --yes to confirm this destructive operation.\"\n}\n"},
      {"empty command left out", Error("unknown command \"isue\" for \"tarn\""), true, "",
       "{\n  \"error\": \"unknown command \\\"isue\\\" for \\\"tarn\\\"\",\n  \"kind\": \"validation\"\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    ASSERT_TRUE(RenderCommandError(out, c.err, c.json, c.command));
    EXPECT_EQ(out.str(), c.output);
  }
}

// Text from the service reaches people as visible escapes in every human form, and
// machines exactly as it was.
TEST(Hostile, ControlsAreShownNeverObeyed) {
  // `in` is the raw text as it arrives, `shown` what every human form must print for it. The JSON
  // forms are compared with `in` instead.
  struct Case {
    std::string name;
    std::string in;
    std::string shown;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: joined, \x85
  // and `b` would read as one escape. The case with a NUL gives its length, 5, since the text
  // would otherwise end at the first zero byte. Backslashes and quotes already present are not
  // escaped again, and the invalid byte turns into the replacement character.
  const std::vector<Case> cases = {
      {"CSI colour", "\x1b[31mRED", "\\u001b[31mRED"},
      {"OSC title", "\x1b]0;pwned\x07", "\\u001b]0;pwned\\u0007"},
      {"forged row", "real\n999\tclosed", "real\\n999\\tclosed"},
      {"carriage return", "ok\rno", "ok\\rno"},
      {"NUL, backspace, vertical tab", std::string("a\0b\b\v", 5), "a\\u0000b\\u0008\\u000b"},
      {"DEL", "x\x7f", "x\\u007f"},
      {"C1 next line", "a\xc2\x85" "b", "a\\u0085b"},
      {"C1 CSI", "\xc2\x9b" "2J", "\\u009b2J"},
      {"bidi override", "abc\xe2\x80\xae" "txt.exe", "abc\\u202etxt.exe"},
      {"bidi isolate", "\xe2\x81\xa6" "x\xe2\x81\xa9", "\\u2066x\\u2069"},
      {"plain text", "a & b <c> \"d\" \\e", "a & b <c> \"d\" \\e"},
      {"non-ASCII", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xe2\x80\x8b", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xe2\x80\x8b"},
      {"invalid UTF-8", "a\xff", "a\xef\xbf\xbd"},
      {"already quoted", "\"\\x1b[2J\"", "\"\\x1b[2J\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The width is measured on the escaped text, in characters. For the colour case that is 13
    // characters plus 2, so the empty cell below is padded with 15 spaces.
    const std::string pad(platform::text::runeCount(c.shown) + 2, ' ');
    std::ostringstream table;
    ASSERT_TRUE(Table(table, {{c.in, "|"}, {"", "|"}}));
    EXPECT_EQ(table.str(), c.shown + "  |\n" + pad + "|\n");

    std::ostringstream report;
    // The raw text is put in both the message and the request id, as both come from the service
    // and both must be escaped.
    ASSERT_TRUE(RenderCommandError(report, apiError(403, c.in, "req-" + c.in), false, "issue list"));
    EXPECT_EQ(report.str(), "Error: " + c.shown + " (status 403, request req-" + c.shown + ")\n");
    // The same stream is used for the next report, so its text is cleared first.
    report.str("");
    ASSERT_TRUE(RenderCommandError(report, Error("value " + c.in), false, "issue list"));
    EXPECT_EQ(report.str(), "Error: value " + c.shown + "\n");

    std::ostringstream message;
    ASSERT_TRUE(Success(message, "table", "Closed " + c.in, Item{}, false));
    EXPECT_EQ(message.str(), "Closed " + c.shown + "\n");

    std::ostringstream json, jsonError;
    ASSERT_TRUE(JSON(json, Item{1, c.in, false}));
    // A byte that is not valid UTF-8 cannot be carried by JSON and come back the same, so that
    // case skips the round trip.
    if (platform::text::validUTF8(c.in)) {
      EXPECT_EQ(nlohmann::json::parse(json.str())["name"], c.in);
    }
    ASSERT_TRUE(RenderCommandError(jsonError, apiError(403, c.in, ""), true, "issue list"));
    // The expected text is made by JSON from a response holding the raw input, which checks that
    // the error path escapes nothing on its own before encoding. Escaping twice would show up as a
    // difference.
    EXPECT_EQ(jsonError.str(), [&] {
      std::ostringstream want;
      (void)JSON(want, ErrorResponse{.Error = c.in, .Kind = "api", .Status = 403, .Command = "issue list"});
      return want.str();
    }());
  }
}

TEST(Hostile, TheProgramsOwnLineBreaksStay) {
  std::ostringstream out;
  const Error parse = Error::wrap(
      "parse jq expression",
      Error::withPayload("syntax error at line 1:\nbad(((\x1b[2J", platform::text::OwnLineBreaks{}));
  ASSERT_TRUE(RenderCommandError(out, parse, false, "issue close"));
  EXPECT_EQ(out.str(), "Error: parse jq expression: syntax error at line 1:\nbad(((\\u001b[2J\n");
}

// With no error the function succeeds without output even when JSON is asked for. With one, a
// failed write must come back from both forms, because the report is the last thing the user would
// see.
TEST(RenderCommandError, AbsentErrorWritesNothingAndWriteFailureIsReported) {
  std::ostringstream out;
  EXPECT_TRUE(RenderCommandError(out, std::nullopt, true, "issue"));
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(RenderCommandError(brokenStream(), Error("boom"), false, ""));
  EXPECT_FALSE(RenderCommandError(brokenStream(), Error("boom"), true, ""));
}

}  // namespace
}  // namespace tarn::output
