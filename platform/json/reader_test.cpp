/*
 * Drives the JSON reader through tables of small texts and compares the value it yields, or its
 * whole error message, with the expected one. A test builds a Reader over a text and calls its
 * reading methods in text order, because they share one advancing position: what one call leaves
 * unread is what the next one meets. Two helpers fold success and failure into a single string, so
 * good and malformed inputs can sit in one table. Later tests nest reads through callbacks given
 * to array() and object(), and feed text split into pieces. Offsets in errors are zero-based byte
 * positions, blanks included.
 */
#include "platform/json/reader.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/assert_ok.hpp"

namespace platform::json {
namespace {

// The string value of the text, or the error.
std::string readString(std::string_view text) {
  Reader in(text);
  // Filled beforehand so that the "" case shows string() replacing what the target held: appending
  // to it or leaving it alone would give a different result.
  std::string out = "left over";
  auto read = in.string(out);
  if (!read) return "error: " + read.error().message();
  return out;
}

TEST(ReaderTest, StringsUnescape) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("a\u0041b")", "aAb"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a surrogate pair is one code point
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\"\x7F\"", "\x7F"},
      {R"(  "blanks before")", "blanks before"},
      {R"("escape at the end\n")", "escape at the end\n"},
      {R"("\n escape at the start")", "\n escape at the start"},
      {R"("x\ty\tz")", "x\ty\tz"},
      // Errors.
      {R"("open)", "error: json: unexpected end of input"},
      {R"("\)", "error: json: unexpected end of input"},
      {R"("\u12)", "error: json: unexpected end of input"},
      {R"("\ud800)", "error: json: unexpected end of input"},
      {R"("\ud800\)", "error: json: unexpected end of input"},
      {R"("\q")", "error: json: invalid character 'q' in string escape at offset 2"},
      {R"("\U0041")", "error: json: invalid character 'U' in string escape at offset 2"},
      {R"("\u12G4")", "error: json: invalid character 'G' in \\u escape at offset 5"},
      {"\"a\x01\"", "error: json: invalid byte 0x01 in string at offset 2"},
      {"\"line\nbreak\"", "error: json: invalid byte 0x0a in string at offset 5"},
      // Unpaired surrogates and bytes that are not UTF-8 become U+FFFD, one per byte.
      {R"("ab\ud800")", "ab\xEF\xBF\xBD"},
      {R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\ud800\n")", "\xEF\xBF\xBD\n"},
      {R"("\ud800\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"\"\xFF\"", "\xEF\xBF\xBD"},
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // a surrogate
      {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\"ok\xC3\"", "ok\xEF\xBF\xBD"},                      // cut short
      {"\"\\n\xE2\x82\"", "\n\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"a\xFF" "b\\tc\"", "a\xEF\xBF\xBD" "b\tc"},
      {"5", "error: json: invalid character '5' at offset 0"},
      {"", "error: json: unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(readString(c.in), c.want);
  }
}

// A number without fraction or exponent stays an integer while it fits: uint64_t without a minus
// sign, int64_t with one, and a double beyond those ranges. 9007199254740993 is 2^53 + 1, which a
// double cannot hold, so a detour through double would turn it into 9007199254740992.
TEST(ReaderTest, NumbersKeepIntegersExact) {
  using Form = Number::Form;
  // Taken from numeric_limits because -9223372036854775808 in source is the negation of a literal
  // that is itself one past the largest int64_t.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Of u, i and d only the one that form selects is compared; the zeros in the other two columns
  // are filler.
  struct Case {
    std::string in;
    Form form;
    uint64_t u;
    int64_t i;
    double d;
  };
  const Case cases[] = {
      {"0", Form::Unsigned, 0, 0, 0},
      {"-0", Form::Signed, 0, 0, 0},
      {"42", Form::Unsigned, 42, 0, 0},
      {"9223372036854775807", Form::Unsigned, 9223372036854775807u, 0, 0},
      {"9223372036854775808", Form::Unsigned, 9223372036854775808u, 0, 0},
      {"18446744073709551615", Form::Unsigned, kMax, 0, 0},
      {"18446744073709551616", Form::Float, 0, 0, 18446744073709551616.0},
      {"-9223372036854775808", Form::Signed, 0, kMin, 0},
      {"-9223372036854775809", Form::Float, 0, 0, -9223372036854775808.0},
      {"9007199254740993", Form::Unsigned, 9007199254740993u, 0, 0},
      {"1.5", Form::Float, 0, 0, 1.5},
      {"-0.25", Form::Float, 0, 0, -0.25},
      {"1e2", Form::Float, 0, 0, 100},
      {"1E+2", Form::Float, 0, 0, 100},
      {"2.5e-3", Form::Float, 0, 0, 0.0025},
      {"0.1", Form::Float, 0, 0, 0.1},
      {"1e-400", Form::Float, 0, 0, 0},  // too small to hold: zero, as strtod gives
      {"4.9e-324", Form::Float, 0, 0, 4.9e-324},
      {"123456789012345678901234567890", Form::Float, 0, 0, 1.2345678901234568e29},
      {" \t\r\n7", Form::Unsigned, 7, 0, 0},
      {"7,", Form::Unsigned, 7, 0, 0},  // what follows is not the number's
      {"01", Form::Unsigned, 0, 0, 0},  // the 1 is the next token, an error to whoever reads it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Reader in(c.in);
    auto n = in.number();
    ASSERT_OK(n);
    EXPECT_EQ(n->form, c.form);
    switch (c.form) {
      case Form::Unsigned: EXPECT_EQ(n->u, c.u); break;
      case Form::Signed: EXPECT_EQ(n->i, c.i); break;
      // EXPECT_EQ compares doubles exactly, so the rounding must be right to the last bit:
      // -9223372036854775809 has no double of its own and is expected as the nearest one, -2^63.
      case Form::Float: EXPECT_EQ(n->d, c.d); break;
    }
  }
  // Negative and positive zero compare equal, so a row in the table above would not notice a lost
  // sign; the sign bit does.
  Reader negativeZero("-0.0");
  EXPECT_TRUE(std::signbit(negativeZero.number()->d));

  // Too large for a double: the conversion fails where the text alone is read over.
  for (const std::string in : {"1e400", "-1E+309"}) {
    SCOPED_TRACE(in);
    Reader converted(in);
    auto n = converted.number();
    ASSERT_FALSE(n.has_value());
    // The largest double is about 1.8e308, so both texts overflow. The message repeats the number
    // as it was written, including the capital E and the plus sign.
    EXPECT_EQ(n.error().message(), "json: number " + in + " out of range at offset 0");
    EXPECT_NE(n.error().as<SyntaxError>(), nullptr);
    // A fresh reader starts again at offset 0, as the first one has been used for the conversion.
    // The "error" fallback equals neither input, so a failed read shows up as a mismatch.
    Reader text(in);
    EXPECT_EQ(text.numberText().value_or("error"), in);
  }
  // A number of 100,000 digits is quoted by its first 200.
  const std::string digits(100000, '9');
  Reader huge(digits);
  auto n = huge.number();
  ASSERT_FALSE(n.has_value());
  // The message stays short however long the number is, and the offset is still that of its first
  // digit, not of the place where the quote was cut.
  EXPECT_EQ(n.error().message(), "json: number " + digits.substr(0, 200) + "\u2026 out of range at offset 0");
}

TEST(ReaderTest, ExcerptCutsLongInputOnACharacterBoundary) {
  const std::string a198(198, 'a'), a199(199, 'a'), a200(200, 'a');
  struct Case {
    std::string in;
    std::string want;
  };
  // The limit is 200 bytes, not characters, and the ellipsis comes on top of it. Exactly 200 bytes
  // pass unchanged. With 199 letters and a 2-byte é the text has 201 bytes; a cut at 200 would
  // fall inside the é, so it moves back to 199.
  const Case cases[] = {
      {a200, a200},
      {a200 + "b", a200 + "\u2026"},
      {a198 + "\u00e9" + "b", a198 + "\u00e9\u2026"},  // the 2-byte é ends at byte 200
      {a199 + "\u00e9", a199 + "\u2026"},               // it would be cut in two
      {a198 + "\u20ac", a198 + "\u2026"},               // so would the 3-byte €
      {a200 + "\U0001F600", a200 + "\u2026"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(excerpt(c.in), c.want);
  }
}

// Reads one whole value and nothing after it, as a whole-text decode does.
std::string check(std::string_view text) {
  Reader in(text);
  auto read = in.skip();
  // end() runs only when skip() succeeded, so the first error is the one reported. It passes over
  // trailing blanks and refuses anything else.
  if (read) read = in.end();
  return read ? "ok" : read.error().message();
}

TEST(ReaderTest, GrammarErrorsNameWhatAndWhere) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Text that stops too early gives an error without an offset, while a wrong byte is named with
  // its position: "tr" merely ends, "trux" fails at the x. For "01" the value is the 0 alone, and
  // it is end() that refuses the 1. A byte order mark is accepted only whole and at offset 0.
  const Case cases[] = {
      {" \t\r\n{ \"a\" : [ 1 , -2.5e3 , true , false , null , \"s\" , { } , [ ] ] } \r\n", "ok"},
      {"[1,{\"a\":{\"b\":[]}},\"\\\"]\"]", "ok"},
      {"", "json: unexpected end of input"},
      {" \n\t", "json: unexpected end of input"},
      {"[1,", "json: unexpected end of input"},
      {"{\"a\":", "json: unexpected end of input"},
      {"{\"a\"", "json: unexpected end of input"},
      {"{", "json: unexpected end of input"},
      {"tr", "json: unexpected end of input"},
      {"-", "json: unexpected end of input"},
      {"1.", "json: unexpected end of input"},
      {"1e+", "json: unexpected end of input"},
      {"[1,]", "json: invalid character ']' at offset 3"},
      {"[,1]", "json: invalid character ',' at offset 1"},
      {"[1 2]", "json: invalid character '2' at offset 3"},
      {"{\"a\":1,}", "json: invalid character '}' at offset 7"},
      {"{\"a\" 1}", "json: invalid character '1' at offset 5"},
      {"{1:2}", "json: invalid character '1' at offset 1"},
      {"{'a':2}", "json: invalid character ''' at offset 1"},
      {"{\"a\":1]", "json: invalid character ']' at offset 6"},
      {"[1}", "json: invalid character '}' at offset 2"},
      {"}", "json: invalid character '}' at offset 0"},
      {"trux", "json: invalid character 'x' in literal true at offset 3"},
      {"nil", "json: invalid character 'i' in literal null at offset 1"},
      {"True", "json: invalid character 'T' at offset 0"},
      {"+1", "json: invalid character '+' at offset 0"},
      {".5", "json: invalid character '.' at offset 0"},
      {"-x", "json: invalid character 'x' in number at offset 1"},
      {"1.e5", "json: invalid character 'e' in number at offset 2"},
      {"1e+x", "json: invalid character 'x' in number at offset 3"},
      {"01", "json: invalid character '1' after top-level value at offset 1"},
      {"NaN", "json: invalid character 'N' at offset 0"},
      {"[1e400]", "ok"},  // whether a number fits is for whoever converts it
      {"-1e400", "ok"},
      {"\f1", "json: invalid byte 0x0c at offset 0"},  // not a JSON blank
      {"\xEF\xBB\xBF{}", "ok"},
      {" \xEF\xBB\xBF{}", "json: invalid byte 0xef at offset 1"},
      {"\xEF\xBB{}", "json: invalid byte 0xef at offset 0"},
      {"{} x", "json: invalid character 'x' after top-level value at offset 3"},
      {"[1] [2]", "json: invalid character '[' after top-level value at offset 4"},
      {"\"a\"\"b\"", "json: invalid character '\"' after top-level value at offset 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(check(c.in), c.want);
  }
}

TEST(ReaderTest, NestingIsLimitedWithoutCrashing) {
  auto nested = [](int levels, char open, char close) {
    return std::string(levels, open) + std::string(levels, close);
  };
  EXPECT_EQ(check(nested(Reader::kMaxDepth, '[', ']')), "ok");
  // The bracket at offset n opens level n + 1, so the first one past a limit of 10000 levels
  // stands at offset 10000.
  EXPECT_EQ(check(nested(Reader::kMaxDepth + 1, '[', ']')),
            "json: nesting deeper than 10000 levels at offset 10000");
  std::string objects;
  // The <= makes one level more than allowed. A level takes five bytes, so the 10001st brace
  // stands at 10000 * 5 = 50000. The objects are left open, which shows that the depth is refused
  // before the missing end is noticed.
  for (int i = 0; i <= Reader::kMaxDepth; ++i) objects += "{\"a\":";
  EXPECT_EQ(check(objects), "json: nesting deeper than 10000 levels at offset 50000");
  // Far deeper than any limit: refused at the limit, not read to the end.
  EXPECT_EQ(check(nested(1000000, '[', ']')), "json: nesting deeper than 10000 levels at offset 10000");

  // Walking with array() counts against the tighter limit.
  std::function<Result<>(Reader&)> walk = [&](Reader& in) -> Result<> {
    // peek() leaves the value unread, so the skip() or array() that follows still reads it from
    // its start. TRY returns from the lambda with the error if there is one.
    if (TRY(in.peek()) != Kind::Array) return in.skip();
    // The callback runs once per element and calls walk again, so a level of nesting in the text
    // is also a level on the call stack. The std::function gives the lambda a name by which to
    // call itself.
    return in.array([&] { return walk(in); });
  };
  std::string atLimit = nested(Reader::kMaxWalkDepth, '[', ']');
  std::string pastLimit = nested(Reader::kMaxWalkDepth + 1, '[', ']');
  Reader within(atLimit);
  EXPECT_TRUE(walk(within).has_value());
  Reader beyond(pastLimit);
  auto refused = walk(beyond);
  ASSERT_FALSE(refused.has_value());
  // The limit of 1000 levels itself is allowed; the bracket at offset 1000 opens the 1001st.
  EXPECT_EQ(refused.error().message(), "json: nesting deeper than 1000 levels at offset 1000");
}

TEST(ReaderTest, ObjectKeysStayValidWhileTheirValueIsRead) {
  // Escaped keys are unescaped into a buffer; a nested object's keys must not overwrite
  // the key of the member that holds it.
  Reader in(R"({"outer\u0021": {"in\u006eer": [1, {"\u0078": 2}], "k": "v"}, "plain": null})");
  std::vector<std::string> seen;
  std::function<Result<>()> value = [&]() -> Result<> {
    switch (TRY(in.peek())) {
      case Kind::Object:
        return in.object([&](std::string_view key) -> Result<> {
          // A copy taken before the value is read, to be held against the view afterwards. The
          // nested object() calls made by value() are what could overwrite the key's bytes.
          std::string before(key);
          TRY(value());
          seen.push_back(before == key ? std::string(key) : "clobbered " + before);
          return {};
        });
      case Kind::Array: return in.array([&] { return value(); });
      default: return in.skip();
    }
  };
  ASSERT_TRUE(value().has_value());
  // A key is recorded after its value has been read, so inner keys come before the key that holds
  // them: "x" inside "inner" inside "outer!".
  EXPECT_THAT(seen, ::testing::ElementsAre("x", "inner", "k", "outer!", "plain"));
  EXPECT_TRUE(in.end().has_value());
}

TEST(ReaderTest, RawValueIsTheExactText) {
  Reader in(R"( [ {"a" : 1.50}, "s\n" ] , 7)");
  auto raw = in.rawValue();
  ASSERT_TRUE(raw.has_value());
  // The blank before the value is left out, while the blanks inside it, the trailing zero of 1.50
  // and the undecoded \n escape are kept. The closing bracket is at offset 23, so the reader
  // stands at 24.
  EXPECT_EQ(*raw, R"([ {"a" : 1.50}, "s\n" ])");
  EXPECT_EQ(in.offset(), 24u);
  auto rest = in.end();
  ASSERT_FALSE(rest.has_value());
  ASSERT_NE(rest.error().as<SyntaxError>(), nullptr);
  // end() passes the blank at 24 and fails at the comma, so the offset is that of the offending
  // byte and not of where the call began.
  EXPECT_EQ(rest.error().as<SyntaxError>()->offset, 25u);
}

TEST(ReaderTest, KindOfTheNextValue) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {" null", "null"}, {"true", "boolean"}, {"false", "boolean"}, {"-1", "number"},
      {"0", "number"},   {"\"\"", "string"},  {"[]", "array"},      {"{}", "object"},
      {"x", "json: invalid character 'x' at offset 0"},
      {"  ", "json: unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Reader in(c.in);
    auto kind = in.peek();
    EXPECT_EQ(kind ? std::string(kindName(*kind)) : kind.error().message(), c.want);
  }
}

// Text in pieces reads as the joined text, offsets included, while each piece ends
// between two tokens; a token cut in two is malformed, never another value.
TEST(ReaderTest, PiecesReadAsTheJoinedText) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string want;  // what skipping the value and the end gives
  };
  // A piece's end also ends the token in it. "[12" then "34]" therefore reads as 12 followed by a
  // stray 3 at offset 3, not as 1234, and "[tr" is an unexpected end even though another piece
  // follows. Empty pieces change nothing.
  const Case cases[] = {
      {{"[1,", "", "2]"}, "ok at 5"},
      {{"{\"a\":", " [true", "]", "}  "}, "ok at 15"},
      {{"", "", "null"}, "ok at 4"},
      {{"[1]", " x"}, "json: invalid character 'x' after top-level value at offset 4"},
      {{"[1,", "2", "x]"}, "json: invalid character 'x' at offset 4"},
      {{"[12", "34]"}, "json: invalid character '3' at offset 3"},
      {{"[\"ab", "c\"]"}, "json: unexpected end of input"},
      {{"[tr", "ue]"}, "json: unexpected end of input"},
      {{}, "json: unexpected end of input"},
  };
  for (const auto& c : cases) {
    Reader in(std::span<const std::string_view>(c.pieces));
    auto read = in.skip();
    if (read) read = in.end();
    // The offset is taken after end(), so trailing blanks count: the pieces of 5, 6, 1 and 3 bytes
    // give 15.
    EXPECT_EQ(read ? "ok at " + std::to_string(in.offset()) : read.error().message(), c.want) << c.want;
  }

  const std::vector<std::string_view> three = {"[1,", "2,", "3]"};
  Reader counted(three);
  std::vector<size_t> passed;
  ASSERT_TRUE(counted.array([&]() -> Result<> {
    TRY(counted.number());
    passed.push_back(counted.piecesRead());
    return {};
  }));
  // A piece counts once the reader has moved beyond it. After the 1 the comma of the first piece
  // is still unread, giving 0; the final bracket likewise keeps the third piece from counting.
  EXPECT_THAT(passed, ::testing::ElementsAre(0, 1, 2));

  const std::vector<std::string_view> cut = {"[1,", "2]"};
  Reader whole(cut);
  // The raw text is one unbroken stretch of the input, which an array begun in one piece and
  // closed in the next does not have. Its elements each lie within a single piece, so reading them
  // one by one below succeeds.
  EXPECT_EQ(whole.rawValue().error().message(), "json: value spans two pieces of the text");
  Reader inner(cut);
  std::vector<std::string> raws;
  ASSERT_TRUE(inner.array([&]() -> Result<> {
    raws.emplace_back(TRY(inner.rawValue()));
    return {};
  }));
  EXPECT_THAT(raws, ::testing::ElementsAre("1", "2"));
}

}  // namespace
}  // namespace platform::json
