/*
 * Checks the writer's exact output, byte for byte, mostly through tables of cases that pair an
 * input with the text wanted. The free functions for strings and doubles are tested alone first,
 * then whole documents in both layouts, then the error state. The last tests cover the calls that
 * depend on positions in the output: cutting the text back and restoring a place, and marking a
 * value to find its span. Each Writer appends to a local string that the test can inspect or
 * shorten itself.
 */
#include "platform/json/writer.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/assert_ok.hpp"

namespace platform::json {
namespace {

using ::testing::HasSubstr;

TEST(QuoteTest, EscapesAsTheOutputFormatRequires) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The explicit length keeps the null byte inside the string, and literals such as "a\xFF" "b"
  // are split because a hex escape would otherwise take the b as another digit. Malformed input is
  // counted by bytes: the cut sequence E2 82 gives two replacement characters, the encoded
  // surrogate three.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"back\\slash", R"("back\\slash")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"del\x7f", "\"del\x7f\""},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      // Each byte that starts no valid sequence becomes one U+FFFD.
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong\xC0\xAF", "\"overlong\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"past max\xF4\x90\x80\x80", "\"past max\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote(c.in), c.want);
  }
}

TEST(FormatDoubleTest, ShortestDigitsPlainInsideTheRangeExponentOutside) {
  struct Case {
    double in;
    std::string want;
  };
  // The pairs 1e20 and 1e21, and 1e-6 and 1e-7, stand on either side of the switch between plain
  // and exponent form. 9007199254740993 is 2^53 + 1, which no double holds, so the literal is
  // already rounded to an even neighbour before the call.
  const Case cases[] = {
      {0.1, "0.1"},
      {1.5, "1.5"},
      {3.0, "3"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-8, "1.5e-8"},
      {123456789012345678.0, "123456789012345680"},
      {9007199254740993.0, "9007199254740992"},
      {18446744073709551616.0, "18446744073709552000"},
      {-123.456, "-123.456"},
      {0.000123, "0.000123"},
      {999999999999999900000.0, "999999999999999900000"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto got = formatDouble(c.in);
    ASSERT_OK(got);
    EXPECT_EQ(*got, c.want);
  }
}

TEST(FormatDoubleTest, RefusesValuesJsonCannotHold) {
  struct Case {
    double in;
    std::string want;
  };
  const Case cases[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& c : cases) {
    auto got = formatDouble(c.in);
    // Fatal on purpose: error() may be read only when there is no value.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.want);
  }
}

// Writes {"a": {}, "b": [], "<k>": {"d": [int64 max, int64 min, uint64 max, {}, "s"]}}.
void writeSample(Writer& w) {
  w.beginObject();
  w.key("a");
  // An empty container directly after a key must stay on the key's line, with no break between its
  // brackets.
  w.beginObject();
  w.endObject();
  w.key("b");
  w.beginArray();
  w.endArray();
  w.key("<k>");
  w.beginObject();
  w.key("d");
  w.beginArray();
  // Both ends of the signed range and the top of the unsigned one: the last does not fit int64_t
  // and needs its own call.
  w.integer(std::numeric_limits<int64_t>::max());
  w.integer(std::numeric_limits<int64_t>::min());
  w.unsignedInteger(std::numeric_limits<uint64_t>::max());
  w.beginObject();
  w.endObject();
  w.string("s");
  w.endArray();
  w.endObject();
  w.endObject();
}

TEST(WriterTest, IndentedAndCompactLayouts) {
  struct Case {
    bool indent;
    std::string want;
  };
  // The two texts differ only in white space: line breaks, two blanks per open level and the blank
  // after a colon. Escaping applies to keys as well, in both layouts.
  const Case cases[] = {
      {true,
       "{\n"
       "  \"a\": {},\n"
       "  \"b\": [],\n"
       "  \"\\u003ck\\u003e\": {\n"
       "    \"d\": [\n"
       "      9223372036854775807,\n"
       "      -9223372036854775808,\n"
       "      18446744073709551615,\n"
       "      {},\n"
       "      \"s\"\n"
       "    ]\n"
       "  }\n"
       "}"},
      {false,
       R"({"a":{},"b":[],"\u003ck\u003e":{"d":[9223372036854775807,-9223372036854775808,18446744073709551615,{},"s"]}})"},
  };
  for (const auto& c : cases) {
    std::string out;
    Writer w(out, c.indent);
    writeSample(w);
    EXPECT_TRUE(w.status().has_value());
    EXPECT_EQ(out, c.want);
  }
}

TEST(WriterTest, FirstEncodingErrorIsKeptAndTextStaysWellFormed) {
  std::string out;
  Writer w(out, false);
  w.beginArray();
  w.number(1.5);
  w.number(std::nan(""));
  // This fails too, but its message is dropped because the NaN came first; both still leave a null
  // in the array.
  w.number(std::numeric_limits<double>::infinity());
  w.boolean(true);
  w.endArray();
  ASSERT_FALSE(w.status().has_value());
  EXPECT_EQ(w.status().error().message(), "json: unsupported value: NaN");
  EXPECT_EQ(out, "[1.5,null,null,true]");
}

TEST(WriterTest, UnbalancedCallsAreAnErrorNotACrash) {
  std::string out;
  Writer w(out, true);
  // Nothing is open, so this is refused and writes nothing.
  w.endObject();
  // Also refused, and no value is then awaited, so the array below starts as an ordinary top-level
  // value.
  w.key("k");
  w.beginArray();
  // The kind does not match the open array, which therefore stays open. Only the prefix of the
  // message is checked, not which misuse was reported.
  w.endObject();
  ASSERT_FALSE(w.status().has_value());
  EXPECT_THAT(w.status().error().message(), HasSubstr("json: "));
}

TEST(WriterTest, RawValueTakesTheWritersLayoutAndEscaping) {
  struct Case {
    bool indent;
    std::string raw;
    std::string want;
  };
  const Case cases[] = {
      // Key order, duplicates and number texts stay as the raw text has them.
      {false, R"( { "b" : 1.50, "a" : [ "<x>", 1e2, -0, 18446744073709551615, null ], "b": {} } )",
       R"({"r":{"b":1.50,"a":["\u003cx\u003e",1e2,-0,18446744073709551615,null],"b":{}}})"},
      {true, R"({"a":[1,{}],"e":[]})",
       "{\n"
       "  \"r\": {\n"
       "    \"a\": [\n"
       "      1,\n"
       "      {}\n"
       "    ],\n"
       "    \"e\": []\n"
       "  }\n"
       "}"},
      {false, "\"\\u2028\\u00e9\"", R"({"r":"\u2028)" "\xC3\xA9" R"("})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string out;
    Writer w(out, c.indent);
    // The object around it puts the raw value at depth 1, so the indented case shows that its
    // lines follow the writer's depth and not their own.
    w.beginObject();
    w.key("r");
    w.rawValue(c.raw);
    w.endObject();
    ASSERT_OK(w.status());
    EXPECT_EQ(out, c.want);
  }
}

TEST(WriterTest, UnparsableRawValueIsAnError) {
  // A number too large for a double is still JSON: only the syntax is checked.
  for (std::string raw : {"{", "", "1 2", "[1,]", "nul", "1e", "\"a"}) {
    SCOPED_TRACE(raw);
    std::string out;
    Writer w(out, false);
    w.beginArray();
    w.rawValue(raw);
    w.endArray();
    ASSERT_FALSE(w.status().has_value());
    EXPECT_THAT(w.status().error().message(), HasSubstr("json: invalid raw JSON value: "));
    // The check fails before any copying, so a single null stands in the element's place and the
    // array still closes.
    EXPECT_EQ(out, "[null]");
  }
}

// A caller that cuts the text back to a place between two values writes on from there as if
// nothing had followed it.
TEST(WriterTest, WritesOnFromAPlaceTheTextIsCutBackTo) {
  for (bool indent : {true, false}) {
    SCOPED_TRACE(indent);
    std::string out;
    Writer w(out, indent);
    w.beginArray();
    // Taken right after the bracket: depth 1 and still empty.
    const Writer::Place empty = w.place();
    w.integer(1);
    // One character is enough in both layouts, because the line break after the bracket is written
    // only with the first element.
    out.resize(1);
    // Without this the writer would still count the removed 1 as an element and put a comma before
    // the 2.
    w.restore(empty);
    w.integer(2);
    // Now the level is no longer empty, so the 4 written after the second cut gets its comma.
    const Writer::Place one = w.place();
    const size_t size = out.size();
    w.integer(3);
    out.resize(size);
    w.restore(one);
    w.integer(4);
    w.endArray();
    EXPECT_EQ(out, indent ? "[\n  2,\n  4\n]" : "[2,4]");
    EXPECT_TRUE(w.status());
  }
  std::string out;
  Writer w(out, false);
  w.beginArray();
  const Writer::Place place = w.place();
  w.beginArray();
  // The place was taken at depth 1, but the inner array has raised the depth to 2, so the call is
  // refused and sets the error state.
  w.restore(place);
  EXPECT_FALSE(w.status());
}

// The span of a marked value is its own text, without the separator and line break before
// it, and it ends where the value does, however deep it goes.
TEST(WriterTest, MarkedValueSpansItsOwnText) {
  struct Case {
    const char* name;
    bool indent;
    std::function<void(Writer&)> write;  // calls markNext() before the value it marks
    std::optional<std::string> marked;
  };
  const Case cases[] = {
      {"a value alone", false, [](Writer& w) { w.markNext(); w.integer(5); }, "5"},
      {"an element after another", true,
       [](Writer& w) {
         w.beginArray();
         w.string("a");
         // The marked object sits at depth 1. The null and the inner array end at depths 3 and 2,
         // so neither closes the mark; the object's own end does.
         w.markNext();
         w.beginObject();
         w.key("k");
         w.beginArray();
         w.null();
         w.endArray();
         w.endObject();
         w.endArray();
       },
       "{\n    \"k\": [\n      null\n    ]\n  }"},
      {"a member's value", false,
       [](Writer& w) {
         w.beginObject();
         w.key("k");
         w.markNext();
         w.number(1.5);
         // What follows the marked value must leave its span alone.
         w.key("after");
         w.boolean(true);
         w.endObject();
       },
       "1.5"},
      {"only the next value", false,
       [](Writer& w) {
         w.beginArray();
         // The request is used up by the string, so the 2 after it is not marked.
         w.markNext();
         w.string("x<");
         w.integer(2);
         w.endArray();
       },
       "\"x\\u003c\""},
      {"a raw value", true,
       [](Writer& w) {
         w.beginArray();
         w.markNext();
         // The span covers the text as rewritten, indented and without the raw blanks, not the
         // text passed in.
         w.rawValue(R"({"a":[1, 2]})");
         w.endArray();
       },
       "{\n    \"a\": [\n      1,\n      2\n    ]\n  }"},
      {"none asked for", false, [](Writer& w) { w.integer(5); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    Writer w(out, c.indent);
    c.write(w);
    const auto span = w.marked();
    // Compared before the span is used, so the case without a mark ends here with neither side
    // holding a value.
    ASSERT_EQ(span.has_value(), c.marked.has_value());
    if (span) {
      // Both offsets count from the start of the output string, with the end one past the value's
      // last byte.
      EXPECT_EQ(out.substr(span->begin, span->end - span->begin), *c.marked);
    }
  }
}

}  // namespace
}  // namespace platform::json
