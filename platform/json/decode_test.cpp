/*
 * Checks the JSON decoder from the outside: texts are decoded into small records declared here,
 * and the result is compared as written back by marshal, or the error by its message. Most tests
 * walk a table of cases, with SCOPED_TRACE naming the failing one. The outcome helper runs one
 * text both as the whole input and as a first value, and tells syntax errors from type mismatches
 * by a second, typeless read. Later tests cover a record with its own Codec and lists cut to a
 * budget of entries. The records' field lists matter throughout, because their order decides which
 * of several errors is reported.
 */
#include "platform/json/decode.hpp"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/assert_ok.hpp"

namespace platform::json {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The small record that the other ones nest: as an optional, in a vector and in the lists cut to a
// budget. Its two members of different types let a mismatch be placed one level further down, as
// in Member.home.size.
struct Team {
  std::string Name;
  int64_t Size = 0;
};
// The pointer argument just selects the overload; the decoder passes a null one, so it must not be
// read. The result has to be a constant expression, since FieldTable builds its key table from it
// at compile time.
constexpr auto jsonFields(const Team*) {
  return fields("Team", field("name", &Team::Name), field("size", &Team::Size));
}

// The members are spread over the branches of decodeValue: signed, unsigned and narrow integers, a
// boolean, a double, text, a nested record, lists, a map, a document and raw text. A new branch in
// the decoder wants a member here, with cases in the tables below.
struct Member {
  int64_t ID = 0;
  std::string Login;
  bool Admin = false;
  double Score = 0;
  int32_t Small = 0;
  uint32_t Count = 0;
  List<std::string> Tags;
  std::optional<Team> Home;
  std::vector<Team> Teams;
  Map<int64_t> Counts;
  Any Extra;
  RawJSON Raw;
  std::string Hidden;
};
// The order here is tested: with several mismatches in one object, the entry that comes first in
// this list is the one reported, whatever the order in the text. `hidden` is Written::Never, so
// the key search passes over it and its value is skipped like an unknown key's.
constexpr auto jsonFields(const Member*) {
  return fields("Member", field("id", &Member::ID), field("login", &Member::Login),
                field("admin", &Member::Admin), field("score", &Member::Score),
                field("small", &Member::Small), field("count", &Member::Count),
                field("tags", &Member::Tags, Written::IfPresent), field("home", &Member::Home),
                field("teams", &Member::Teams), field("counts", &Member::Counts),
                field("extra", &Member::Extra), field("raw", &Member::Raw),
                field("hidden", &Member::Hidden, Written::Never));
}

// Each message is built from the inside out: the value that fails gives the kinds, then each
// enclosing decodeMember puts its record and key in front, keeping the outermost record's name. So
// a bad size inside home reads Member.home.size and not Team.size.
TEST(DecodeTest, MismatchNamesRecordKeyAndType) {
  struct Case {
    // Shadows the type's usual reading: `in` is the text and `want` the complete message, compared
    // for equality, so a change of wording in the decoder shows up here.
    std::string in;
    std::string want;
  };
  // The number itself appears where an integer conversion refused it, as in `number 1.5`; where
  // the kind alone rules a value out, as 5 for a string, the message says just `number`. 1e2 is
  // refused although its value is whole, and is shown as the double 100.0. List positions are not
  // part of the path: the second team's name is Member.teams.name. A mismatch at the top has no
  // record to name and reads `value of type Member`.
  const Case cases[] = {
      {R"({"id":"7"})", "json: cannot decode string into Member.id of type integer"},
      {R"({"id":1.5})", "json: cannot decode number 1.5 into Member.id of type integer"},
      {R"({"id":1e2})", "json: cannot decode number 100.0 into Member.id of type integer"},
      {R"({"id":9223372036854775808})",
       "json: cannot decode number 9223372036854775808 into Member.id of type integer"},
      {R"({"id":-9223372036854775809})",
       "json: cannot decode number -9.223372036854776e+18 into Member.id of type integer"},
      {R"({"small":2147483648})",
       "json: cannot decode number 2147483648 into Member.small of type integer"},
      {R"({"count":-1})", "json: cannot decode number -1 into Member.count of type integer"},
      {R"({"login":5})", "json: cannot decode number into Member.login of type string"},
      {R"({"admin":"true"})", "json: cannot decode string into Member.admin of type boolean"},
      {R"({"score":"1"})", "json: cannot decode string into Member.score of type number"},
      {R"({"tags":{}})", "json: cannot decode object into Member.tags of type list"},
      {R"({"tags":["a",1]})", "json: cannot decode number into Member.tags of type string"},
      {R"({"home":[]})", "json: cannot decode array into Member.home of type Team"},
      {R"({"home":{"size":true}})",
       "json: cannot decode boolean into Member.home.size of type integer"},
      {R"({"teams":[{"name":"a"},{"name":{}}]})",
       "json: cannot decode object into Member.teams.name of type string"},
      {R"({"counts":[]})", "json: cannot decode array into Member.counts of type object"},
      {R"({"counts":{"a":"1"}})", "json: cannot decode string into Member.counts of type integer"},
      {R"([])", "json: cannot decode array into value of type Member"},
      {R"("x")", "json: cannot decode string into value of type Member"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // The check for failure has to be an ASSERT, because the next line reads the error, which
    // exists on failure only.
    auto got = unmarshal<Member>(c.in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST(DecodeTest, KeysMissingUnknownNullAndDuplicated) {
  // The members start with values other than their defaults, so that a field left alone can be
  // told from one that was reset. This needs decodeFirst, which decodes into an existing record;
  // unmarshal starts from a fresh one.
  Member m;
  m.ID = 1;
  m.Login = "kept";
  m.Admin = true;
  m.Tags = std::vector<std::string>{"t"};
  m.Home = Team{"h", 2};
  m.Extra = Any(nlohmann::json(1));
  m.Hidden = "hidden";
  // Missing keys leave fields as they are; null zeroes scalars and makes optionals absent.
  ASSERT_TRUE(decodeFirst(R"({"unknown":{"deep":[1]},"admin":null,"tags":null,"home":null,"extra":null,)"
                          R"("score":2,"score":3.25,"hidden":"sent"})",
                          m)
                  .has_value());
  // `id` and `login` do not occur in the text, so nothing assigned them.
  EXPECT_EQ(m.ID, 1);
  EXPECT_EQ(m.Login, "kept");
  EXPECT_FALSE(m.Admin);
  EXPECT_FALSE(m.Tags.has_value());
  EXPECT_FALSE(m.Home.has_value());
  EXPECT_FALSE(m.Extra.present());
  EXPECT_EQ(m.Score, 3.25);  // the last of duplicated keys wins
  // The text did send this key, but an entry marked Written::Never is not matched, so the earlier
  // value stays.
  EXPECT_EQ(m.Hidden, "hidden");
}

TEST(DecodeTest, IntegersAreExact) {
  // The least and greatest values of each width. Going through a double would lose some of them:
  // 9223372036854775807 has no exact double and would round up to 2^63, out of range.
  auto m = unmarshal<Member>(R"({"id":-9223372036854775808,"small":-2147483648,"count":4294967295})");
  ASSERT_OK(m);
  EXPECT_EQ(m->ID, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(m->Small, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(m->Count, std::numeric_limits<uint32_t>::max());
  // A bare integer is a target too; no record or field list is involved.
  auto top = unmarshal<int64_t>("9223372036854775807");
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(*top, std::numeric_limits<int64_t>::max());
  // 9007199254740993 is 2^53 + 1, which lies halfway between two doubles; the tie goes to the even
  // one, 9007199254740992. For a double member that rounding is accepted, not an error.
  auto score = unmarshal<Member>(R"({"score":9007199254740993})");
  ASSERT_TRUE(score.has_value());
  EXPECT_EQ(score->Score, 9007199254740992.0);
}

// An absent list and an empty one are different values. The decoder makes the list present on any
// array, even one without elements, and `tags` is Written::IfPresent, so the difference survives
// being written back.
TEST(DecodeTest, ListKeepsAbsentApartFromEmptyThroughARoundTrip) {
  struct Case {
    std::string in;
    bool present;
    std::string want;
  };
  // Null and a missing key end up the same, absent and so not written. The other members of Member
  // hold their zero values and are left out, which is why the expected text is `{}`.
  const Case cases[] = {
      {R"({"tags":[]})", true, R"({"tags":[]})"},
      {R"({"tags":["a"]})", true, R"({"tags":["a"]})"},
      {R"({"tags":null})", false, "{}"},
      {R"({})", false, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto m = unmarshal<Member>(c.in);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Tags.has_value(), c.present);
    auto text = marshal(*m, false);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.want);
  }
}

TEST(DecodeTest, AnyRawAndMapMembers) {
  // The integer 2^53 + 1 in `extra` shows whether a document keeps integers as such: had it passed
  // through a double, it would come back as 9007199254740992.
  auto m = unmarshal<Member>(
      R"({"extra":{"n":9007199254740993,"s":"<"},"raw":{"b":[1, 2.50],"a":"<"},"counts":{"b":2,"a":1}})");
  ASSERT_OK(m);
  ASSERT_TRUE(m->Extra.present());
  EXPECT_EQ(m->Extra.get()["n"].get<int64_t>(), 9007199254740993);
  // The raw value is held re-written compactly, its keys in order and its digits as sent.
  EXPECT_EQ(m->Raw.text, R"({"b":[1,2.50],"a":"\u003c"})");
  ASSERT_TRUE(m->Counts.has_value());
  // The text gives `b` before `a`; the comparison is with a sorted map, so the order sent does not
  // matter.
  EXPECT_EQ(*m->Counts, (std::map<std::string, int64_t>{{"a", 1}, {"b", 2}}));
  auto text = marshal(*m, false);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            R"({"counts":{"a":1,"b":2},"extra":{"n":9007199254740993,"s":"\u003c"},)"
            R"("raw":{"b":[1,2.50],"a":"\u003c"}})");

  // A raw null is a value of its own, not an absent one.
  auto null = unmarshal<Member>(R"({"raw":null})");
  // decodeValue handles RawJSON before its common null branch, so the four letters are captured as
  // text instead of clearing the member.
  ASSERT_TRUE(null.has_value());
  EXPECT_EQ(null->Raw.text, "null");
}

// Skipping a value and capturing raw text read the syntax only; a number that fits no
// double or integer fails only where it is converted.
TEST(DecodeTest, NumbersOutOfRangeFailOnlyWhereConverted) {
  struct Case {
    std::string in;
    std::string raw;    // the RawJSON member held, when the decode succeeds
    std::string error;  // or the error's start
  } cases[] = {
      {R"({"unknown":1e309,"id":7})", "", ""},
      {R"({"unknown":{"a":[-1e400,123456789012345678901234567890]}})", "", ""},
      {R"({"raw":1e400})", "1e400", ""},
      {R"({"raw":{"w":[-1E+999, 0.1]}})", R"({"w":[-1E+999,0.1]})", ""},
      {R"({"raw":1e})", "", "json: invalid character '}' in number"},  // the syntax is still checked
      {R"({"id":1e400})", "", "json: number 1e400 out of range"},
      {R"({"score":-1e309})", "", "json: number -1e309 out of range"},
      {R"({"extra":{"n":1e400}})", "", "json: number 1e400 out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto m = unmarshal<Member>(c.in);
    // A case with an expected error ends here; the checks after it read the decoded record.
    if (!c.error.empty()) {
      ASSERT_FALSE(m.has_value());
      EXPECT_THAT(m.error().message(), ::testing::StartsWith(c.error));
      continue;
    }
    ASSERT_OK(m);
    // For the cases without a `raw` key this compares two empty strings, which shows that skipping
    // the unknown value left the member alone.
    EXPECT_EQ(m->Raw.text, c.raw);
    // The raw text is written back as it came.
    if (!c.raw.empty()) {
      EXPECT_EQ(marshal(m->Raw, false).value_or("error"), c.raw);
    }
  }
  // Both parsers build a document, and so convert each number they meet. Neither can pass over
  // 1e400 as skipping does.
  for (const auto* generic : {"1e400", "[1, -1e999]"}) {
    SCOPED_TRACE(generic);
    EXPECT_THAT(parseGeneric(generic).error().message(), ::testing::HasSubstr("out of range"));
    EXPECT_THAT(parse(generic).error().message(), ::testing::HasSubstr("out of range"));
  }
}

// parse accepts nothing but blanks after the value, while parseFirst stops at the value's end.
// Both need a value to be there: empty and blank texts fail in either.
TEST(ParseTest, TrailingTextAndEmptyInput) {
  struct Case {
    std::string name;
    Result<Document> got;
    std::string want;  // the value's compact text, or a part of the error
  };
  // The results are computed while the table is built, and the loop then just compares them.
  // Offsets count bytes from zero: in `{"a":}` the closing brace is the sixth byte, hence offset
  // 5.
  const Case cases[] = {
      {"parse whole", parse(" {\"a\":1} \n"), R"({"a":1})"},
      {"parse trailing", parse(R"({"a":1} x)"), "invalid character 'x' after top-level value"},
      {"parse second value", parse("[1] [2]"), "invalid character '[' after top-level value"},
      {"parse empty", parse(""), "unexpected end of input"},
      {"parse blank", parse(" \n"), "unexpected end of input"},
      {"parse malformed", parse(R"({"a":})"), "invalid character '}' at offset 5"},
      {"parse overflow", parse("[1e400]"), "number 1e400 out of range"},
      {"first with trailing", parseFirst(R"({"a":1} x)"), R"({"a":1})"},
      {"first of two", parseFirst("[1] [2]"), "[1]"},
      {"first number before text", parseFirst("12 garbage"), "12"},
      {"first empty", parseFirst(""), "unexpected end of input"},
      {"first blank", parseFirst("  "), "unexpected end of input"},
      {"first malformed", parseFirst("[1,"), "unexpected end of input"},
      {"generic trailing", parseGeneric("1 x"), "invalid character 'x' after top-level value"},
      // Not UTF-8, and unpaired surrogates, become U+FFFD as in the classic decoder.
      {"parse stray byte", parse("[\"a\xFF" "b\"]"), "[\"a\xEF\xBF\xBD" "b\"]"},
      {"generic lone surrogate", parseGeneric(R"(["\ud800x"])"), "[\"\xEF\xBF\xBDx\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A surprise fails in both directions: an unexpected value is compared with the expected error
    // text, and an unexpected error has to contain the expected value's text.
    if (c.got.has_value()) {
      EXPECT_EQ((*c.got)->dump(), c.want);
    } else {
      EXPECT_THAT(c.got.error().message(), HasSubstr(c.want));
      // nlohmann::json starts its exceptions' texts this way; errors that reach a caller are to
      // have the decoder's own wording.
      EXPECT_THAT(c.got.error().message(), Not(StartsWith("[json.exception")));
    }
  }
}

// -0 is the double -0 wherever a double is made of it, also when written as an integer.
TEST(ParseTest, NegativeZeroKeepsItsSign) {
  // The generic parser makes a double of all four, so -0, -0.0 and -0e5 keep the sign and are each
  // written as -0, while the plain 0 stays 0.
  auto generic = parseGeneric("[-0,-0.0,0,-0e5]");
  ASSERT_OK(generic);
  EXPECT_EQ(marshal(**generic, false).value_or("error"), "[-0,-0,0,-0]");
  // The exact parser keeps integers as integers, which have no negative zero, yet the sign of -0
  // still has to survive here; -1 and 0 beside it are the ordinary cases.
  auto exact = parse(R"({"a":-0,"b":-1,"c":0})");
  ASSERT_OK(exact);
  EXPECT_EQ(marshal(**exact, false).value_or("error"), R"({"a":-0,"b":-1,"c":0})");
  auto score = unmarshal<Member>(R"({"score":-0,"id":-0})");
  ASSERT_OK(score);
  // Comparing with == would prove nothing, since -0.0 equals 0.0; the sign has to be asked for.
  EXPECT_TRUE(std::signbit(score->Score));
  EXPECT_EQ(score->ID, 0);
}

TEST(ParseTest, GenericDecodingMakesEveryNumberADouble) {
  // Covers the nested places as well as the top: a member, list elements, a negative number and an
  // object inside a list. The largest unsigned 64-bit integer is among them, because it would
  // otherwise be held as an integer of its own kind.
  auto doc = parseGeneric(R"({"big":9007199254740993,"list":[1,-2,{"u":18446744073709551615}],"f":1.5})");
  ASSERT_TRUE(doc.has_value());
  const nlohmann::json& value = **doc;
  EXPECT_TRUE(value["big"].is_number_float());
  EXPECT_EQ(value["big"].get<double>(), 9007199254740992.0);
  EXPECT_TRUE(value["list"][0].is_number_float());
  EXPECT_TRUE(value["list"][1].is_number_float());
  EXPECT_TRUE(value["list"][2]["u"].is_number_float());
  auto top = parseGeneric("42");
  ASSERT_TRUE(top.has_value());
  EXPECT_TRUE((*top)->is_number_float());
  auto text = marshal(value, false);
  ASSERT_TRUE(text.has_value());
  // The written digits are those of the doubles: 18446744073709551615 rounds to 2^64, and its
  // shortest exact-reading digits, 18446744073709552, are filled up with zeros to
  // 18446744073709552000.
  EXPECT_EQ(*text, R"({"big":9007199254740992,"f":1.5,"list":[1,-2,{"u":18446744073709552000}]})");
}

}  // namespace
}  // namespace platform::json

namespace platform::json {
namespace {

// The outcome of decoding a text as the whole input and as its first value: the
// re-encoded value, "error: " and the error, or "syntax error" when the error is the one a
// plain walk over the text finds first.
template <class T>
std::string outcome(std::string_view text, bool whole) {
  // Starts fresh on every call, as decoding into a used record would keep the fields whose keys
  // the text does not give.
  T out{};
  Result<> decoded;
  if (whole) {
    auto value = unmarshal<T>(text);
    if (value) out = std::move(*value);
    if (!value) decoded = fail(value.error());
  } else {
    decoded = decodeFirst(text, out);
  }
  if (!decoded) {
    // The second reader goes over the same text without a target type, so it can fail on syntax
    // alone. If its message equals the decoder's, the decoder reported the first syntax error; if
    // not, the message is returned in full and the case's expectation decides.
    Reader check(text);
    auto grammar = check.skip();
    // Text after the value counts as an error just when the whole input was to be decoded, so the
    // check is asked for under the same condition.
    if (grammar && whole) grammar = check.end();
    if (!grammar && grammar.error().message() == decoded.error().message()) return "syntax error";
    return "error: " + decoded.error().message();
  }
  return marshal(out, false).value();
}

// One text with its two expected outcomes. The views point at string literals, which live as long
// as the program.
struct Outcome {
  std::string_view in;
  std::string_view whole;
  std::string_view first;  // empty: as whole
};

// Runs each text in both modes. An empty `first` stands for the same outcome as `whole`, so a case
// spells it out where trailing text makes the two differ.
template <class T>
void expectOutcomes(const std::vector<Outcome>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(outcome<T>(c.in, true), c.whole);
    EXPECT_EQ(outcome<T>(c.in, false), c.first.empty() ? c.whole : c.first);
  }
}

// The main table of the decoder's rules. Errors other than syntax errors wait in PendingMembers
// until the object has been read: in `{"login":5,"id":"7"}` login fails first, but id has the
// lower index and is reported. A later duplicate settles the same index again, so
// `{"id":"bad","id":5}` succeeds and the reverse order fails.
TEST(DecodeTest, Outcomes) {
  // Map entries all settle under index 0 and are told apart by key, so with `b` and `a` both bad,
  // the error is that of `a`. A repeated `home` loses the size the first one gave, since the
  // member is reset before it is decoded again. 1e-400 is no error: it becomes zero, which is not
  // written. A byte order mark is accepted at the very start, but not after a blank.
  expectOutcomes<Member>({
      {"{}", "{}"},
      {"null", "{}"},
      {" \n{ \"id\" : 1 ,\t\"login\" : \"x\" } \r\n", R"({"id":1,"login":"x"})"},
      {R"({"id":1,"login":"a\u00e9\ud83d\ude00\n\"","admin":true,"score":-1.5e-3,"small":-5,"count":7})", "{\"id\":1,\"login\":\"a\xC3\xA9\xF0\x9F\x98\x80\\n\\\"\",\"admin\":true,\"score\":-0.0015,\"small\":-5,\"count\":7}"},
      {R"({"id":-9223372036854775808,"small":2147483647,"count":4294967295,"score":9007199254740993})", R"({"id":-9223372036854775808,"score":9007199254740992,"small":2147483647,"count":4294967295})"},
      {R"({"score":1e-400,"unknown":123456789012345678901234567890})", "{}"},
      {R"({"tags":[]})", R"({"tags":[]})"},
      {R"({"tags":null})", "{}"},
      {R"({"tags":["a","\"b\"",""]})", R"({"tags":["a","\"b\"",""]})"},
      {R"({"home":{"name":"h","size":2,"more":[1]}})", R"({"home":{"name":"h","size":2}})"},
      {R"({"home":null,"teams":null,"counts":null})", "{}"},
      {R"({"teams":[{"name":"a"},null,{"size":3}],"counts":{}})", R"({"teams":[{"name":"a"},{},{"size":3}]})"},
      {R"({"counts":{"b":2,"a":1,"b":3,"\u00e9":4}})", "{\"counts\":{\"a\":1,\"b\":3,\"\xC3\xA9\":4}}"},
      {R"({"extra":{"z":[1,2.5,"x",null,true,-0.0],"a":{}}})", R"({"extra":{"a":{},"z":[1,2.5,"x",null,true,-0]}})"},
      {R"({"extra":18446744073709551615})", R"({"extra":18446744073709551615})"},
      {R"({"extra":-9223372036854775809})", R"({"extra":-9223372036854776000})"},
      {R"({"extra":"s"})", R"({"extra":"s"})"},
      {R"({"extra":null})", "{}"},
      {R"({"raw":{"b":[1, 2.50],"a":"<","a":">"}})", R"({"raw":{"b":[1,2.50],"a":"\u003c","a":"\u003e"}})"},
      {R"({"raw":null})", R"({"raw":null})"},
      {R"({"raw":"x"})", R"({"raw":"x"})"},
      {R"({"hidden":"sent"})", "{}"},
      {R"({"unknown":{"deep":[1,{"x":[]}],"s":"\u0000"},"id":3})", R"({"id":3})"},
      // Of duplicated keys the last wins, a record's whole, and an error in an earlier one
      // does not count.
      {R"({"score":1,"score":2})", R"({"score":2})"},
      {R"({"home":{"name":"a","size":2},"home":{"name":"b"}})", R"({"home":{"name":"b"}})"},
      {R"({"id":"bad","id":5})", R"({"id":5})"},
      {R"({"id":5,"id":"bad"})", "error: json: cannot decode string into Member.id of type integer"},
      {R"({"home":{"size":"x"},"home":{"size":1}})", R"({"home":{"size":1}})"},
      {R"({"teams":[{"name":1}],"teams":[]})", "{}"},
      {R"({"counts":{"a":"x","a":1}})", R"({"counts":{"a":1}})"},
      {R"({"counts":{"b":{},"a":"x"}})", "error: json: cannot decode string into Member.counts of type integer"},
      {R"({"id":"a","id":{}})", "error: json: cannot decode object into Member.id of type integer"},
      // Mismatches; of several, the first in the field list is reported.
      {R"({"login":5,"id":"7"})", "error: json: cannot decode string into Member.id of type integer"},
      {R"({"teams":[{"name":1}],"home":{"size":"x"}})", "error: json: cannot decode string into Member.home.size of type integer"},
      {R"({"home":{"size":"x","name":2}})", "error: json: cannot decode number into Member.home.name of type string"},
      {R"({"id":1.5})", "error: json: cannot decode number 1.5 into Member.id of type integer"},
      {R"({"id":1e2})", "error: json: cannot decode number 100.0 into Member.id of type integer"},
      {R"({"count":-0})", "error: json: cannot decode number 0 into Member.count of type integer"},
      {R"({"count":-1})", "error: json: cannot decode number -1 into Member.count of type integer"},
      {R"({"small":-2147483649})", "error: json: cannot decode number -2147483649 into Member.small of type integer"},
      {R"({"id":18446744073709551616})", "error: json: cannot decode number 1.8446744073709552e+19 into Member.id of type integer"},
      {R"({"score":"1"})", "error: json: cannot decode string into Member.score of type number"},
      {R"({"tags":[1]})", "error: json: cannot decode number into Member.tags of type string"},
      {R"({"teams":{}})", "error: json: cannot decode object into Member.teams of type list"},
      {"[]", "error: json: cannot decode array into value of type Member"},
      {R"("x")", "error: json: cannot decode string into value of type Member"},
      {"5", "error: json: cannot decode number into value of type Member"},
      {"true", "error: json: cannot decode boolean into value of type Member"},
      // Syntax errors, wherever they are, win over mismatches; a mismatch in the first value
      // is still reported when only that value is decoded.
      {R"({"id":1,})", "syntax error"},
      {R"({"id":"x",})", "syntax error"},
      {R"({"id":"x"} x)", "syntax error", "error: json: cannot decode string into Member.id of type integer"},
      {R"({"id":1} {"id":2})", "syntax error", R"({"id":1})"},
      {R"({"login":"\ud800"})", "{\"login\":\"\xEF\xBF\xBD\"}"},
      {"{\"login\":\"\xFF\"}", "{\"login\":\"\xEF\xBF\xBD\"}"},
      {"{\"unknown\":\"\xC3\"}", "{}"},
      {"{\"id\":\"x\",\"unknown\":\"a\x01\"}", "syntax error"},
      {R"({"unknown":1e400})", "{}"},  // a value read over is checked for its syntax only
      {R"({"score":-1e400})", "error: json: number -1e400 out of range at offset 9"},
      {R"({"id":-})", "syntax error"},
      {R"({"id":01})", "syntax error"},
      {R"({"teams":[{"name":1},])", "syntax error"},
      {"", "syntax error"},
      {"  ", "syntax error"},
      {"{", "syntax error"},
      {"\xEF\xBB\xBF{\"id\":2}", R"({"id":2})"},
      {" \xEF\xBB\xBF{\"id\":2}", "syntax error"},
  });
}

// The text is read to the end of its first value and no further, so garbage, a second value or a
// stray bracket after it makes no difference. Within that value syntax still wins: `{"id":"x",`
// reports the missing end and not the bad id.
TEST(DecodeFirstTest, FirstValueOnly) {
  struct Case {
    std::string in;
    std::string want;  // the re-encoded value or the error
  };
  const Case cases[] = {
      {R"({"id":1} x)", R"({"id":1})"},
      {R"({"id":1}{"id":2})", R"({"id":1})"},
      {R"({"id":1}])", R"({"id":1})"},
      {"null trailing", "{}"},
      {"", "json: unexpected end of input"},
      {" \r\n", "json: unexpected end of input"},
      {R"({"id":1)", "json: unexpected end of input"},
      {R"({"id":"x",)", "json: unexpected end of input"},
      {R"({"id":"x"} {)", "json: cannot decode string into Member.id of type integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Member m;
    auto decoded = decodeFirst(c.in, m);
    EXPECT_EQ(decoded ? marshal(m, false).value() : decoded.error().message(), c.want);
  }
  // The same text as the first case above, now decoded whole: the blank at offset 8 is allowed and
  // the `x` at offset 9 is not.
  auto whole = unmarshal<Member>(R"({"id":1} x)");
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(whole.error().message(), "json: invalid character 'x' after top-level value at offset 9");
}

// Contains itself through a vector, so a text can nest as deep as it likes and the decoder's
// recursion follows it. That makes it the record to test the depth limit with.
struct Node {
  std::string Name;
  std::vector<Node> Kids;
};
constexpr auto jsonFields(const Node*) {
  return fields("Node", field("name", &Node::Name), field("kids", &Node::Kids));
}

// Decoding recurses for each level of the text, so without a limit a long run of brackets would
// use up the stack. Values that are decoded have the lower limit, kMaxWalkDepth; those merely read
// over have kMaxDepth.
TEST(DecodeFirstTest, DeepNestingIsAnErrorNotACrash) {
  // Each node is two levels, its object and its list of kids.
  auto nodes = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"kids":[)";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text;
  };
  // At two levels a node, half the limit in nodes lands exactly on it and one more node goes past
  // it. Each opening is 9 bytes, so the 501st object, level 1001, starts at offset 500 * 9 = 4500.
  auto within = unmarshal<Node>(nodes(Reader::kMaxWalkDepth / 2));
  ASSERT_OK(within);
  auto beyond = unmarshal<Node>(nodes(Reader::kMaxWalkDepth / 2 + 1));
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().message(), "json: nesting deeper than 1000 levels at offset 4500");
  // Far past the limit the outcome has to be an error as well, returned before the recursion gets
  // that deep.
  EXPECT_FALSE(unmarshal<Node>(nodes(100000)).has_value());

  // A value nobody decodes is only read over, which may nest deeper.
  std::string deep = std::string(Reader::kMaxDepth - 1, '[') + std::string(Reader::kMaxDepth - 1, ']');
  // The enclosing object is a level too, which is why `deep` has one less than kMaxDepth.
  auto skipped = unmarshal<Node>(R"({"name":"n","other":)" + deep + "}");
  ASSERT_OK(skipped);
  EXPECT_EQ(skipped->Name, "n");
  // An Any member is built as a document, whose levels count from the text's root: the
  // whole answer holds to the walking depth, as jq's input and every record decoder do.
  const auto levels = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // 999 lists inside the record's object make exactly 1000 levels.
  ASSERT_OK(unmarshal<Member>(R"({"extra":)" + levels(Reader::kMaxWalkDepth - 1) + "}"));
  // One list more is level 1001. The prefix `{"extra":` takes 9 bytes, so the thousandth bracket
  // is at offset 9 + 999 = 1008.
  auto anyBeyond = unmarshal<Member>(R"({"extra":)" + levels(Reader::kMaxWalkDepth) + "}");
  ASSERT_FALSE(anyBeyond.has_value());
  EXPECT_EQ(anyBeyond.error().message(), "json: nesting deeper than 1000 levels at offset 1008");
  // Here the outer list uses up a level, so the 999 lists that fitted above no longer do. The
  // prefix is 10 bytes and the 999th bracket the one too many, again at offset 10 + 998 = 1008.
  auto listed = unmarshal<std::vector<Member>>(R"([{"extra":)" + levels(Reader::kMaxWalkDepth - 1) + "}]");
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().message(), "json: nesting deeper than 1000 levels at offset 1008");
  // The very nesting that was fine under an unknown key fails under `extra`, because there it has
  // to be built.
  EXPECT_FALSE(unmarshal<Member>(R"({"extra":)" + deep + "}").has_value());
  EXPECT_FALSE(unmarshal<Node>(R"({"other":)" + deep + "[]]}").has_value());
}

// What an owner decodes to. When the owner arrives as a login text, `ID` keeps its zero and is
// therefore not written back.
struct Account {
  int64_t ID = 0;
  std::string Login;
};
constexpr auto jsonFields(const Account*) {
  return fields("Account", field("id", &Account::ID), field("login", &Account::Login));
}

// A record whose `owner` may arrive as a login text or as an object: the customisation
// point with the field-list helpers.
struct Project {
  int64_t ID = 0;
  std::optional<Account> Owner;
  std::string Name;
};
// `owner` stays in the list although the Codec below handles that key itself: the Codec defines
// reading alone, and written records show the owner in its place here. The list also fixes the
// index that a custom key's errors sort behind.
constexpr auto jsonFields(const Project*) {
  return fields("Project", field("id", &Project::ID), field("owner", &Project::Owner),
                field("name", &Project::Name));
}

// Holds projects in an optional and in a vector, to show that the Codec is found in either place
// and that error paths carry on through it.
struct Board {
  std::optional<Project> Main;
  std::vector<Project> Others;
};
constexpr auto jsonFields(const Board*) {
  return fields("Board", field("main", &Board::Main), field("others", &Board::Others));
}

}  // namespace

// The unnamed namespace is closed above because a specialisation has to stand in a namespace that
// encloses the template. It must also come before the first decoding of a Project or Board, which
// would otherwise settle on the field list alone.
template <>
struct Codec<Project> {
  // decodeValue prefers a Codec to a field list, so this runs for each Project wherever it is
  // nested. It calls decodeFields directly; going through decodeValue for `p` would come straight
  // back here.
  static Result<> decode(Reader& in, Project& p) {
    return decodeFields(in, p, [&](std::string_view key) -> Result<bool> {
      // False hands the key on to the field list, and nothing may have been read from the value by
      // then.
      if (key != "owner") return false;
      // Peeking tells the kind without consuming the value, so each branch still has to read it.
      Kind kind = TRY(in.peek());
      if (kind == Kind::Null) {
        TRY(in.null());
        p.Owner.reset();
      } else if (kind == Kind::String) {
        // A fresh Account in each branch makes a repeated key replace the earlier owner whole. The
        // callback is not told about repeats, so it cannot leave that to the field list's own
        // reset.
        Account account;
        TRY(in.string(account.Login));
        p.Owner = account;
      } else {
        Account account;
        // decodeMember rather than decodeValue, since nobody else puts the record and key in front
        // of a custom key's error. The enclosing records then turn Project.owner into
        // Board.main.owner. On failure p.Owner is not assigned.
        TRY(decodeMember(in, "Project", "owner", account));
        p.Owner = account;
      }
      // True promises that the value has been read; otherwise the reader would stand at the value
      // when it expects a comma or the end of the object.
      return true;
    });
  }
};

namespace {

// An empty login text still gives an owner, written as `{}`, unlike null, which gives none. Errors
// of custom keys sort after the whole field list: with a bad owner at index 3, the list's size,
// and a bad id at index 0, the id is reported although the owner came first.
TEST(CodecTest, ReadingCodecWhereverTheRecordIsNested) {
  expectOutcomes<Board>({
      {R"({"main":{"id":1,"owner":"acme","name":"tools"}})", R"({"main":{"id":1,"owner":{"login":"acme"},"name":"tools"}})"},
      {R"({"main":{"owner":{"id":5,"login":"o"}}})", R"({"main":{"owner":{"id":5,"login":"o"}}})"},
      {R"({"main":{"owner":""},"others":[{"name":"a","owner":"x"},{"name":"b"}]})", R"({"main":{"owner":{}},"others":[{"owner":{"login":"x"},"name":"a"},{"name":"b"}]})"},
      {R"({"main":{"owner":null,"name":"n"}})", R"({"main":{"name":"n"}})"},
      {R"({"main":{"owner":5}})", "error: json: cannot decode number into Board.main.owner of type Account"},
      {R"({"main":{"owner":{"id":"1"}}})", "error: json: cannot decode string into Board.main.owner.id of type integer"},
      {R"({"main":{"id":"1","owner":"acme"}})", "error: json: cannot decode string into Board.main.id of type integer"},
      {R"({"others":[{"owner":"a"},{"owner":[]}]})", "error: json: cannot decode array into Board.others.owner of type Account"},
      {R"({"others":[{"owner":"a"},{"owner":[]},]})", "syntax error"},
      {R"({"main":{"owner":{"id":5,"login":"o\u0021"}}})", R"({"main":{"owner":{"id":5,"login":"o!"}}})"},
      {R"({"main":{"owner":"a","owner":null}})", R"({"main":{}})"},
      {R"({"others":[{"owner":"x","unknown":[{}]},{"name":"b"}]})",
       R"({"others":[{"owner":{"login":"x"}},{"name":"b"}]})"},
      // The field list's own mismatches come before the custom key's.
      {R"({"main":{"owner":5,"id":"1"}})", "error: json: cannot decode string into Board.main.id of type integer"},
      {R"({"main":{"owner":"x",}})", "syntax error"},
  });
}

// A page of teams, plain or inside an envelope that also holds a second list of teams.
struct Roster {
  int64_t Total = 0;
  List<Team> Others;
  List<Team> Teams;
};
// Two members have the same type, so the one to be cut has to be found by comparing member
// pointers; the type alone would match `others` first.
constexpr auto jsonFields(const Roster*) {
  return fields("Roster", field("total", &Roster::Total), field("others", &Roster::Others),
                field("teams", &Roster::Teams));
}

// The kept entries as written back, the others as null: "[a,b,null]" for three sent, two kept.
template <class L>
std::string kept(const L& list) {
  // An absent list must not be dereferenced, and `absent` is no JSON text, so it cannot be
  // mistaken for a written list.
  return list ? marshal(*list, false).value() : "absent";
}

// An element is added to the list before the budget is looked at, so the list's size is the number
// of entries sent even though those past the budget stay null.
TEST(KeepEntriesTest, EntriesPastWhatIsKeptAreCountedNotBuilt) {
  struct Case {
    std::string name;
    std::string in;
    size_t keep;
    std::string want;  // the list, or the error
  };
  // A null entry takes up a place in the budget: with two kept, the first team and the null use
  // it, and `b` and `c` are read over. Syntax errors are found past the budget too, whereas a
  // wrong type there goes unnoticed.
  const Case cases[] = {
      {"past the budget", R"([{"name":"a"},null,{"name":"b"},{"name":"c","size":2}])", 2,
       R"([{"name":"a"},null,null,null])"},
      {"budget beyond the page", R"([{"name":"a"},{"name":"b"}])", 5, R"([{"name":"a"},{"name":"b"}])"},
      {"nothing kept", R"([{"name":"a"}])", 0, "[null]"},
      {"a syntax error past them", R"([{"name":"a"},{"name":"b",}])", 1, "syntax error"},
      {"a bad escape past them", R"([{"name":"a"},{"name":"\x"}])", 1, "syntax error"},
      {"unclosed past them", R"([{"name":"a"},{"name":"b"})", 1, "syntax error"},
      // Only the syntax is read over: what would not decode is not seen.
      {"a mismatch past them", R"([{"name":"a"},{"size":"x"},7])", 1, R"([{"name":"a"},null,null])"},
      {"a mismatch in them", R"([{"size":"x"},{"name":"b"}])", 1,
       "json: cannot decode string into Team.size of type integer"},
      {"no list", R"({"name":"a"})", 1, "json: cannot decode object into value of type list"},
      {"null answer", "null", 1, "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    List<Team> out;
    // No consumer is given, and decodeEntries then just builds the entries it keeps.
    auto decoded = decodeFirst(c.in, out, KeepEntries<Team>{c.keep});
    std::string got = decoded ? kept(out) : decoded.error().message();
    // Recognised by the error's type, so the table need not repeat the wording and offset of each
    // syntax error.
    if (!decoded && decoded.error().as<SyntaxError>() != nullptr) got = "syntax error";
    EXPECT_EQ(got, c.want);
  }
}

// What a consumer of the kept entries is handed, in order: the team's name, "-" for a null
// entry, and "restart" where the list's key comes again.
struct Taken {
  // Restarts are recorded in the same sequence as the names, so the test sees when they came and
  // not merely that they did.
  std::vector<std::string> seen;
  // The budget holds plain function pointers, which lambdas without captures convert to, and
  // `this` travels beside them as the untyped consumer. The Taken object therefore has to stay in
  // place until decoding is over.
  KeepEntries<Team> keep(size_t n) {
    return {n, this, [](void* self, Box<Team>& t) { static_cast<Taken*>(self)->seen.push_back(t ? t->Name : "-"); },
            [](void* self) { static_cast<Taken*>(self)->seen.push_back("restart"); }};
  }
};

// The consumer sees entries while the text is still being read, so it may have taken some from a
// list that a repeated key then replaces. The restart call tells it to drop them.
TEST(KeepEntriesTest, OnlyTheNamedMemberIsCutAndItsLaterOccurrenceWins) {
  struct Case {
    std::string name;
    std::string in;
    std::string teams, others;  // as written back; teams: or the error
    std::vector<std::string> taken;
  };
  // With a budget of two, the first `teams` hands over `a` and `b` but not `c`; the second one
  // restarts and hands over `d`. The restart comes with any repeat, even after a null that handed
  // over nothing. An entry that fails to decode is not handed over.
  const Case cases[] = {
      {"the named member",
       R"({"total":3,"others":[{"name":"x"},{"name":"y"},{"name":"z"}],"teams":[{"name":"a"},null,{"name":"c"}]})",
       R"([{"name":"a"},null,null])", R"([{"name":"x"},{"name":"y"},{"name":"z"}])", {"a", "-"}},
      {"a repeated key", R"({"teams":[{"name":"a"},{"name":"b"},{"name":"c"}],"total":1,"teams":[{"name":"d"}]})",
       R"([{"name":"d"}])", "absent", {"a", "b", "restart", "d"}},
      {"a repeated key, then null", R"({"teams":[{"name":"a"}],"teams":null})", "absent", "absent", {"a", "restart"}},
      {"null, then a list", R"({"teams":null,"teams":[{"name":"b"}]})", R"([{"name":"b"}])", "absent",
       {"restart", "b"}},
      // A member of another name is whole, and its later occurrence wins as it always does.
      {"another member repeated", R"({"others":[{"name":"x"}],"others":[{"name":"y"},{"name":"z"},{"name":"w"}]})",
       "absent", R"([{"name":"y"},{"name":"z"},{"name":"w"}])", {}},
      {"a mismatch in them", R"({"teams":[{"size":"x"}]})",
       "json: cannot decode string into Roster.teams.size of type integer", "absent", {}},
      {"no list", R"({"teams":{}})", "json: cannot decode object into Roster.teams of type list", "absent", {}},
      // Errors come in the field list's order, as when the whole envelope is decoded.
      {"mismatches on both sides", R"({"teams":5,"total":"x"})",
       "json: cannot decode string into Roster.total of type integer", "absent", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Taken taken;
    Roster r;
    auto decoded = decodeFirst(c.in, r, &Roster::Teams, taken.keep(2));
    EXPECT_EQ(decoded ? kept(r.Teams) : decoded.error().message(), c.teams);
    // Checked after failures too, where these cases expect `others` to be untouched.
    EXPECT_EQ(kept(r.Others), c.others);
    EXPECT_EQ(taken.seen, c.taken);
    // Cutting the list must not change whether decoding succeeds or which error it gives. This
    // holds for cases without a mismatch past the second entry; such a one would fail here and
    // pass above, where it is only read over.
    auto whole = unmarshal<Roster>(c.in);
    EXPECT_EQ(whole ? "ok" : whole.error().message(), decoded ? "ok" : decoded.error().message());
  }
  // Lists nested in the kept entries are whole.
  List<Roster> page;
  // The budget of one belongs to the outer list. The first roster's own teams are decoded without
  // any budget, so both are there, and the second roster is left null.
  ASSERT_TRUE(decodeFirst(R"([{"teams":[{"name":"a"},{"name":"b"}]},{"total":1}])", page, KeepEntries<Roster>{1}));
  EXPECT_EQ(kept(page), R"([{"teams":[{"name":"a"},{"name":"b"}]},null])");
  // Looks the key up from the member pointer, the same way of naming a member that decodeFirst is
  // given above.
  EXPECT_EQ(keyOf(&Roster::Teams), "teams");
}

}  // namespace
}  // namespace platform::json
