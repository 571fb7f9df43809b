/*
 * Runs jq filters over small JSON values and compares what comes out (results, error text,
 * standard error) with fixed expectations. Most tests go through evaluate(), which compiles, feeds
 * the input in as JSON text, runs, and gathers everything into an Outcome. Tests that need the
 * Value itself, raw input text or a callback that stops the run drive Program and Input directly.
 * Some tests redirect standard error or change the environment, which the whole process shares, so
 * they cannot run beside other tests in one process.
 */
#include "platform/jq/jq.hpp"

#include <fcntl.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/test_home.hpp"

namespace platform::jq {
namespace {

using json = nlohmann::json;

// The two lists run in parallel, one entry per result. An error does not clear them: what came
// before a failing run stays.
struct Outcome {
  std::vector<json> results;  // read back from texts
  std::vector<std::string> texts;  // each result as the writer prints it, compact
  std::optional<std::string> error;  // of compile or run
};

// One result: its JSON, or the writer's error in angle brackets.
std::string textOf(const Value& v) {
  // The status is checked only after the write, so a failure part way through drops the partial
  // text and gives the message alone.
  std::string text;
  platform::json::Writer w(text, false);
  v.write(w);
  if (auto written = w.status(); !written) return "<" + written.error().message() + ">";
  return text;
}

Result<Input> inputOf(const nlohmann::json& value) {
  // The piece is a view into `text`, which therefore has to live until read() returns.
  const std::string text = value.dump();
  const std::string_view pieces[] = {text};
  return Input::read(pieces);
}

Outcome evaluate(const std::string& filter, const nlohmann::json& input) {
  Outcome out;
  auto program = Program::compile(filter);
  // The prefix sets a compile failure apart from a run error with the same words.
  if (!program) {
    out.error = "compile: " + program.error().message();
    return out;
  }
  // The input is dereferenced unchecked, so callers pass only values that read() accepts. Input
  // can only be moved, and the temporary lets it move straight into run().
  auto ran = (*program)->run(*inputOf(input), [&](const Value& r) -> Result<> {
    out.texts.push_back(textOf(r));
    // With exceptions off, a text that is not JSON, such as textOf()'s message in angle brackets,
    // becomes a discarded value instead of throwing out of the callback.
    out.results.push_back(nlohmann::json::parse(out.texts.back(), nullptr, false));
    return {};
  });
  if (!ran) out.error = ran.error().message();
  return out;
}

const json kIssues = json::parse(R"([{"name":"a","n":1},{"name":"b","n":2}])");

TEST(Jq, Results) {
  struct Case {
    std::string filter;
    json input;
    std::vector<json> want;
  };
  // Some rows turn on exact values. 9007199254740993 is 2^53 + 1, which no double holds, so it
  // comes back as 9007199254740992. Strings with a NUL need their length spelled out: "a\0b" is 3
  // bytes and é adds 2 in UTF-8, hence 5. An empty list means the filter yields nothing and still
  // succeeds.
  const Case cases[] = {
      {".[].name", kIssues, {"a", "b"}},
      {".[0]", kIssues, {kIssues[0]}},
      {"empty", kIssues, {}},
      {"map(.n) | add", kIssues, {3}},
      // Objects reach jq with their keys sorted, as from a map.
      {"keys_unsorted, (to_entries | map(.key)), [.[]]", json::parse(R"({"b":1,"a":2})"),
       {json::parse(R"(["a","b"])"), json::parse(R"(["a","b"])"), json::parse("[2,1]")}},
      {".", 9007199254740993LL, {9007199254740992LL}},
      {"1.5, -2, 1e17, [null, true, false]", nullptr,
       {1.5, -2, 100000000000000000LL, json::parse("[null,true,false]")}},
      {". + \"\\u00e9\"", std::string("a\0b", 3), {std::string("a\0b\xc3\xa9", 5)}},
      {"tostring", 12345678901234567890.0, {"12345678901234567000"}},
      {"$__loc__", nullptr, {json::parse(R"({"file":"<top-level>","line":1})")}},
      {"def f: 2; f, (. as $x | $x)", 1, {2, 1}},
      // There is no input stream behind the filter.
      {"[inputs]", 1, {json::array()}},
      {"1, halt, 2", nullptr, {1}},
      {"try error(null) catch .", nullptr, {"null (null) not a string"}},
      {"try error(\"x\") catch ., (null // 3)", nullptr, {"x", 3}},
      {"[limit(1; .[])], first(.[].n)", kIssues, {json::array({kIssues[0]}), 1}},
  };
  for (const Case& c : cases) {
    Outcome got = evaluate(c.filter, c.input);
    EXPECT_EQ(got.error, std::nullopt) << c.filter;
    // nlohmann compares integers and floats by value, so 3 and 3.0 are equal here; how a number is
    // printed has to be checked on the texts.
    EXPECT_EQ(got.results, c.want) << c.filter;
  }
}

TEST(Jq, IntegralResultsAreIntegers) {
  // 2^63 itself is past int64.
  Outcome got = evaluate("1, 2.5, -0, 0, 1e300, 9223372036854775807, -9223372036854775808, 1e19, 0.1 + 0.2", nullptr);
  // As a double, 9223372036854775807 rounds up to 2^63, which is no longer below the integer
  // limit, so it prints as a double with the shortest digits that identify it:
  // 9223372036854776000. The limit applies to the size, so -2^63 prints as a double too, although
  // an int64 could hold it.
  EXPECT_EQ(got.texts, (std::vector<std::string>{"1", "2.5", "-0", "0", "1e+300", "9223372036854776000",
                                                  "-9223372036854776000", "10000000000000000000",
                                                  "0.30000000000000004"}));
}

// -0 is read as the double it is, whether written as an integer or not, and printed so.
TEST(Jq, NegativeZeroKeepsItsSign) {
  // atan2 shows the sign without relying on the printer: with -1 as second argument, -0 gives -pi
  // and 0 gives +pi.
  auto program = Program::compile(". , map(atan2(.; -1))");
  ASSERT_OK(program);
  // Raw text rather than inputOf(), because nlohmann reads -0 as the integer 0 and would lose the
  // sign before jq saw it.
  const std::string_view pieces[] = {"[-0,-0.0,0]"};
  std::vector<std::string> texts;
  auto ran = (*program)->run(*Input::read(pieces), [&](const Value& r) -> Result<> {
    texts.push_back(textOf(r));
    return {};
  });
  ASSERT_OK(ran);
  EXPECT_EQ(texts, (std::vector<std::string>{"[-0,-0,0]", "[-3.141592653589793,-3.141592653589793,3.141592653589793]"}));
}

TEST(Jq, NonFiniteResultsFailTheWriter) {
  Outcome got = evaluate("nan, infinite, -infinite, [1, nan]", nullptr);
  // textOf() makes a new writer for each result, so one failure does not carry over to the next.
  // In the last result the NaN inside the array fails the whole text.
  EXPECT_EQ(got.texts, (std::vector<std::string>{"<json: unsupported value: NaN>", "<json: unsupported value: +Inf>",
                                                  "<json: unsupported value: -Inf>", "<json: unsupported value: NaN>"}));
}

TEST(Jq, StringResultsGiveTheirText) {
  auto program = Program::compile(".[], .");
  ASSERT_TRUE(program.has_value());
  std::vector<std::string> texts;
  auto ran = (*program)->run(*inputOf(json::parse(R"(["a\u0000b", 1])")), [&](const Value& r) -> Result<> {
    texts.push_back(r.text() ? "text " + std::string(*r.text()) : "json " + textOf(r));
    return {};
  });
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(texts, (std::vector<std::string>{std::string("text a\0b", 8), "json 1", "json [\"a\\u0000b\",1]"}));
}

// The input's errors are the reader's, with offsets into the pieces joined.
TEST(Jq, InputErrorsAreTheReaders) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string error;
  };
  // Printed text may wrap an answer of the most levels in a few of the program's own.
  constexpr int kDeep = platform::json::Reader::kMaxPrintedDepth + 1;
  const std::string deep = std::string(kDeep, '[') + std::string(kDeep, ']');
  // Offsets count from the start of the first piece: "[1" is 2 bytes and the comma makes 3, so
  // 1e400 starts at offset 3. Offset 1016 is the 1017th bracket, the first one past the limit. No
  // pieces at all read like empty text.
  const Case cases[] = {
      {{"[1", ",1e400]"}, "json: number 1e400 out of range at offset 3"},
      {{"{\"a\":", "tru"}, "json: unexpected end of input"},
      {{"[1] ", "2"}, "json: invalid character '2' after top-level value at offset 4"},
      {{deep}, "json: nesting deeper than 1016 levels at offset 1016"},
      {{"[{\"a\":[1,{\"b\":2}", ",x]}]"}, "json: invalid character 'x' at offset 17"},
      {{}, "json: unexpected end of input"},
  };
  for (const Case& c : cases) {
    auto input = Input::read(c.pieces);
    ASSERT_FALSE(input.has_value()) << c.error;
    EXPECT_EQ(input.error().message(), c.error);
    // The overload that takes the strings over and releases them as it goes must report the same
    // offsets as the one that borrows them.
    auto owned = Input::read(std::vector<std::string>(c.pieces.begin(), c.pieces.end()));
    ASSERT_FALSE(owned.has_value()) << c.error;
    EXPECT_EQ(owned.error().message(), c.error);
  }
}

TEST(Jq, RunErrorsKeepEarlierResults) {
  struct Case {
    std::string filter;
    std::vector<json> results;
    std::string error;
  };
  // Results before the failure are kept and nothing after it is produced, so the 3 after
  // error("boom") is missing. An error value that is not a string becomes its compact JSON.
  // halt_error's message loses its final newline, and the exit code 3 does not appear in it.
  const Case cases[] = {
      {".[].name, error(\"boom\"), 3", {"a", "b"}, "boom"},
      {"error({\"a\":1})", {}, R"({"a":1})"},
      {"1, error(null), 2", {1}, "null (null) not a string"},
      {"null | error", {}, "null (null) not a string"},
      {".[0].name.x", {}, "Cannot index string with string \"x\""},
      {"\"bye\\n\" | halt_error", {}, "bye"},
      {"{\"a\":1} | halt_error(3)", {}, R"({"a":1})"},
      {"input", {}, "No more inputs"},
  };
  for (const Case& c : cases) {
    Outcome got = evaluate(c.filter, kIssues);
    EXPECT_EQ(got.results, c.results) << c.filter;
    EXPECT_EQ(got.error, c.error) << c.filter;
  }
}

TEST(Jq, CompileErrorsCarryLibjqText) {
  // libjq's own hint names the shell of the system it was built for.
#ifdef _WIN32
  const std::string kShellHint = "(Windows cmd shell quoting issues?)";
#else
  const std::string kShellHint = "(Unix shell quoting issues?)";
#endif
  struct Case {
    std::string filter;
    std::string error;
  };
  // The message quotes just the line at fault, with its indentation: nosuch stands on the second
  // line, so " .b | nosuch(1)" is shown without ".a |". 1/0 fails already in compile(), before any
  // input is involved.
  const Case cases[] = {
      {".a |||", "syntax error, unexpected '|' " + kShellHint + " at <top-level>, line 1:\n.a |||"},
      {"nosuchfn", "nosuchfn/0 is not defined at <top-level>, line 1:\nnosuchfn"},
      {".a |\n .b | nosuch(1)", "nosuch/1 is not defined at <top-level>, line 2:\n .b | nosuch(1)"},
      {"1/0", "Division by zero? at <top-level>, line 1:\n1/0"},
      {"$x", "$x is not defined at <top-level>, line 1:\n$x"},
      // Modules are never loaded.
      {"import \"foo\" as f; .", "syntax error, unexpected import " + kShellHint + " at <top-level>, line 1:\nimport \"foo\" as f; ."},
      {"include \"foo\"; .", "syntax error, unexpected include " + kShellHint + " at <top-level>, line 1:\ninclude \"foo\"; ."},
      {std::string(".a\0.b", 5), "jq expression contains a NUL byte"},
  };
  for (const Case& c : cases) {
    Outcome got = evaluate(c.filter, nullptr);
    EXPECT_EQ(got.error, "compile: " + c.error) << c.filter;
  }
}

TEST(Jq, CompileErrorsAreNotPrinted) {
  // mkstemp replaces the X's in place, so this has to be a writable array, not a pointer to a
  // literal.
  char path[] = "/tmp/jq-stderr-XXXXXX";
  int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  // The redirection is made on the descriptor because libjq is C code: swapping the buffer of
  // std::cerr would miss what it writes. The copy kept here restores the descriptor before
  // anything is asserted.
  int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  auto program = Program::compile(".a |||");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_FALSE(program.has_value());
  // Seeking to the end returns the file's size, so 0 means nothing was written.
  EXPECT_EQ(::lseek(file, 0, SEEK_END), 0);
  ::close(file);
  ::unlink(path);
}

TEST(Jq, EnvironmentIsInvisible) {
  std::string seen;
  {
    testsupport::EnvGuard token("TARNHOLD_TOKEN");
    ::setenv("TARNHOLD_TOKEN", "tok-secret-123", 1);
    // The variable is sought by name, as a whole object, through a redefinition of env, inside a
    // string and among the keys.
    for (const char* filter : {"env", "$ENV", "env.TARNHOLD_TOKEN", "$ENV.TARNHOLD_TOKEN",
                               "def env: $ENV; env", "[env, $ENV] | tostring", "$ENV | keys"}) {
      Outcome got = evaluate(filter, nullptr);
      for (const std::string& r : got.texts) seen += r;
      // An error message could carry the value as well, so errors are searched together with the
      // results.
      if (got.error) seen += *got.error;
    }
  }
  EXPECT_EQ(seen.find("tok-secret-123"), std::string::npos) << seen;
  // The search above would also pass if every filter failed; this requires both forms to succeed
  // with an empty object.
  EXPECT_EQ(evaluate("env, $ENV", nullptr).results, (std::vector<json>{json::object(), json::object()}));
}

// A filter sees jq's builtins and nothing of the user's: whatever ~/.jq is, it is never read,
// and HOME is as it was afterwards.
TEST(Jq, HomeJqIsNeverRead) {
  const testsupport::TempHome home;
  const std::filesystem::path dotJq = home.dir() / ".jq";
  // Copied into a string, since the pointer from getenv may not survive a later change to the
  // environment.
  const std::string homeText = std::getenv("HOME");
  struct Case {
    std::string name;
    std::optional<std::string> text;  // none: a FIFO
    std::string filter;
    Outcome want;
  };
  // Each row would come out differently if the file were read: foo would be defined, length would
  // give "hijacked", and the broken definition would fail the compile.
  std::vector<Case> cases = {
      {"defines", "def foo: \"from ~/.jq\";", "foo",
       {.error = "compile: foo/0 is not defined at <top-level>, line 1:\nfoo"}},
      {"overrides", "def length: \"hijacked\";", "[1,2] | length", {.results = {2}}},
      {"broken", "def (", ". + 1", {.results = {2}}},
  };
#ifndef _WIN32
  // Opened by libjq, it would hang every filter. Windows has no FIFO in the file system.
  cases.push_back({"FIFO", std::nullopt, "[1,2] | length", {.results = {2}}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the row before left, since mkfifo fails on a path that exists.
    std::filesystem::remove(dotJq);
    if (c.text) {
      std::ofstream(dotJq, std::ios::binary) << *c.text;
    }
#ifndef _WIN32
    else {
      ASSERT_EQ(::mkfifo(dotJq.c_str(), 0600), 0);
    }
    // Should libjq wait on the FIFO, a writer comes after a while with a definition that
    // shows: the test fails instead of hanging.
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mu);
      // The predicate is checked before waiting too, so a run that finishes before this thread
      // gets here is not missed.
      if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
      // Without O_NONBLOCK this open would itself wait for a reader. With it, the open fails at
      // once when nobody is reading the FIFO, and the thread just ends.
      const int fd = ::open(dotJq.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) return;
      const std::string_view hang = "def length: \"read the FIFO\";";
      (void)!::write(fd, hang.data(), hang.size());
      ::close(fd);
    });
#endif
    const Outcome got = evaluate(c.filter, 1);
#ifndef _WIN32
    {
      // The lock lives in its own block: held over the join below, it would keep the watchdog from
      // waking and the two would wait for each other.
      const std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
    // Has to come before the end of the loop body, where the mutex and condition variable the
    // thread uses go away; destroying a thread not yet joined ends the process.
    watchdog.join();
#endif
    EXPECT_EQ(got.results, c.want.results);
    EXPECT_EQ(got.error, c.want.error);
    const char* homeAfter = std::getenv("HOME");
    EXPECT_EQ(homeAfter ? std::string(homeAfter) : "<unset>", homeText);
  }
}

TEST(Jq, CallbackErrorStopsTheRun) {
  auto program = Program::compile(".[].name");
  ASSERT_TRUE(program.has_value());
  int calls = 0;
  auto ran = (*program)->run(*inputOf(kIssues), [&](const Value&) -> Result<> {
    ++calls;
    return fail("write failed");
  });
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message(), "write failed");
  // kIssues has two names, so a single call shows that the error stopped the run before the
  // second.
  EXPECT_EQ(calls, 1);

  // The program runs again from the start.
  std::vector<std::string> again;
  auto rerun = (*program)->run(*inputOf(kIssues), [&](const Value& r) -> Result<> {
    again.push_back(textOf(r));
    return {};
  });
  ASSERT_TRUE(rerun.has_value());
  EXPECT_EQ(again, (std::vector<std::string>{"\"a\"", "\"b\""}));
}

// A callback that stops the run, by an error it returns or an exception it throws (a write
// error, memory running out while printing), leaves no result held: the sanitizer build's leak
// check sees any that is. The exception reaches the caller as it was thrown.
TEST(Jq, CallbackStopsReleaseTheResult) {
  // A type of its own, so that EXPECT_THROW fails if the exception arrives as a plain
  // std::runtime_error.
  struct WriteFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  struct Case {
    std::string filter;
    int stopAt;  // 1 for the first result
    enum { Returns, ThrowsWriteError, ThrowsBadAlloc } how;
  };
  // Stopping at 2 lets one result through first. In the row with error(), the run stops on the
  // second issue and never reaches the error; the later full run does.
  const Case cases[] = {
      {".", 1, Case::ThrowsWriteError},
      {".[] | {name, tags: [.n, .name]}", 1, Case::ThrowsBadAlloc},
      {".[] | {name, tags: [.n, .name]}", 2, Case::ThrowsWriteError},
      {".[], error({\"a\": [1]})", 2, Case::ThrowsBadAlloc},
      {".[] | [.name]", 2, Case::Returns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter + " stopped at " + std::to_string(c.stopAt));
    auto program = Program::compile(c.filter);
    ASSERT_OK(program);
    int calls = 0;
    const auto onResult = [&](const Value&) -> Result<> {
      if (++calls < c.stopAt) return {};
      switch (c.how) {
        case Case::ThrowsWriteError: throw WriteFailed("write failed");
        case Case::ThrowsBadAlloc: throw std::bad_alloc();
        case Case::Returns: break;
      }
      return fail("write failed");
    };
    auto input = inputOf(kIssues);
    ASSERT_OK(input);
    switch (c.how) {
      case Case::ThrowsWriteError: EXPECT_THROW((void)(*program)->run(std::move(*input), onResult), WriteFailed); break;
      case Case::ThrowsBadAlloc: EXPECT_THROW((void)(*program)->run(std::move(*input), onResult), std::bad_alloc); break;
      case Case::Returns: {
        auto ran = (*program)->run(std::move(*input), onResult);
        ASSERT_FALSE(ran.has_value());
        EXPECT_EQ(ran.error().message(), "write failed");
        break;
      }
    }
    EXPECT_EQ(calls, c.stopAt);
    // The program runs again from the start, as a new one would.
    Outcome again;
    auto rerun = (*program)->run(*inputOf(kIssues), [&](const Value& r) -> Result<> {
      again.texts.push_back(textOf(r));
      return {};
    });
    if (!rerun) again.error = rerun.error().message();
    // A newly compiled program is the yardstick, for the error as well as the texts: the row with
    // error() ends in {"a":[1]} both times.
    const Outcome fresh = evaluate(c.filter, kIssues);
    EXPECT_EQ(again.texts, fresh.texts);
    EXPECT_EQ(again.error, fresh.error);
  }
}

TEST(Jq, DebugGoesToStandardError) {
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  Outcome got = evaluate(".[0] | debug | .n", kIssues);
  // Put back before `captured` goes out of scope, or std::cerr would write into a destroyed
  // buffer.
  std::cerr.rdbuf(old);
  EXPECT_EQ(got.results, std::vector<json>{1});
  // debug passes its input on unchanged, so .n still gives 1. The keys print sorted, n before
  // name, although kIssues spells them the other way round.
  EXPECT_EQ(captured.str(), "[\"DEBUG:\",{\"n\":1,\"name\":\"a\"}]\n");
}

}  // namespace
}  // namespace platform::jq
