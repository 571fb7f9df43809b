/*
 * Checks the JSON text produced for records, containers, scalars, generic documents and raw JSON.
 * A record template with one member of each kind is filled in three states and marshalled under
 * each written rule, which gives a table of rule against state. Further tests encode values at the
 * top level, check indented output and errors, and write values through the type-erased Encodable.
 * A small helper turns a marshal failure into text, so successes and failures can be compared in
 * the same way.
 */
#include "platform/json/codec.hpp"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/json/decode.hpp"

namespace platform::json {
namespace {

struct Inner {
  std::string Name;
};
constexpr auto jsonFields(const Inner*) { return fields("Inner", field("name", &Inner::Name)); }

// Every member kind under one written rule, so each rule is checked against each kind.
template <Written W>
struct AllKinds {
  // The full sample fills this struct by position, so a member added or moved here needs the same
  // change in that initialiser. It also needs an entry in jsonFields and in the expected texts.
  bool B = false;
  int64_t I = 0;
  double D = 0;
  std::string S;
  std::optional<bool> OB;
  std::optional<std::string> OS;
  std::optional<Inner> OR;
  Box<Inner> BX;
  List<std::string> L;
  std::vector<int64_t> V;
  Map<int64_t> M;
  Any A;
  RawJSON R;
  Inner N;
};
template <Written W>
constexpr auto jsonFields(const AllKinds<W>*) {
  using R = AllKinds<W>;
  return fields("AllKinds", field("b", &R::B, W), field("i", &R::I, W), field("d", &R::D, W),
                field("s", &R::S, W), field("ob", &R::OB, W), field("os", &R::OS, W),
                field("or", &R::OR, W), field("bx", &R::BX, W), field("l", &R::L, W), field("v", &R::V, W),
                field("m", &R::M, W), field("a", &R::A, W), field("r", &R::R, W),
                field("n", &R::N, W));
}

enum class State { Zero, PresentEmpty, Full };

// Zero returns the defaults. PresentEmpty touches only members that can be absent, giving each a
// value without content; the plain scalars, string, vector and record stay as in Zero.
template <Written W>
AllKinds<W> sample(State state) {
  AllKinds<W> v;
  if (state == State::PresentEmpty) {
    v.OB = false;
    v.OS = "";
    v.OR = Inner{};
    v.BX = Inner{};
    v.L.emplace();
    v.M.emplace();
    // An Any holding {} is present, and no rule looks inside it, so IfNonEmpty still writes it.
    v.A = Any(nlohmann::json::object());
    // Raw text is judged by its characters: "[]" is two characters long and so not empty, although
    // the list it spells is.
    v.R.text = "[]";
  } else if (state == State::Full) {
    // The raw value has a space after its colon and the expected text has none, which shows that
    // raw JSON is rewritten compactly rather than copied. Likewise "<" is expected as an escape.
    v = {true, -7, 1.5, "x", true, "y", Inner{"z"}, Inner{"v"}, std::vector<std::string>{"p"},
         {1}, std::map<std::string, int64_t>{{"k", 2}}, Any(nlohmann::json::array({1, "<"})),
         RawJSON{R"({"q": 1})"}, Inner{"w"}};
  }
  return v;
}

template <Written W>
std::string marshalSample(State state) {
  auto text = marshal(sample<W>(state), false);
  // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value. A
  // failure then yields "", which matches no expected text.
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

TEST(EncodeTest, WrittenRulesForEveryMemberKind) {
  // One text serves three rules: with no member empty or absent, Always, IfNonEmpty and IfPresent
  // must all write the same object.
  const std::string full =
      R"({"b":true,"i":-7,"d":1.5,"s":"x","ob":true,"os":"y","or":{"name":"z"},"bx":{"name":"v"},"l":["p"],)"
      R"("v":[1],"m":{"k":2},"a":[1,"\u003c"],"r":{"q":1},"n":{"name":"w"}})";
  struct Case {
    std::string rule;
    std::string got;
    std::string want;
  };
  // In the zero state the optional list l gives null under Always while the plain vector v gives
  // []. The nested record n appears as {} even there, because its own name field follows the
  // default rule and is dropped when empty.
  const Case cases[] = {
      {"always zero", marshalSample<Written::Always>(State::Zero),
       R"({"b":false,"i":0,"d":0,"s":"","ob":null,"os":null,"or":null,"bx":null,"l":null,"v":[],"m":null,)"
       R"("a":null,"r":null,"n":{}})"},
      {"always present empty", marshalSample<Written::Always>(State::PresentEmpty),
       R"({"b":false,"i":0,"d":0,"s":"","ob":false,"os":"","or":{},"bx":{},"l":[],"v":[],"m":{},"a":{},)"
       R"("r":[],"n":{}})"},
      {"always full", marshalSample<Written::Always>(State::Full), full},
      // A nested record that is not optional is always written.
      {"if non-empty zero", marshalSample<Written::IfNonEmpty>(State::Zero), R"({"n":{}})"},
      // A present optional is written however empty it is; a list or map needs items.
      {"if non-empty present empty", marshalSample<Written::IfNonEmpty>(State::PresentEmpty),
       R"({"ob":false,"os":"","or":{},"bx":{},"a":{},"r":[],"n":{}})"},
      {"if non-empty full", marshalSample<Written::IfNonEmpty>(State::Full), full},
      {"if present zero", marshalSample<Written::IfPresent>(State::Zero),
       R"({"b":false,"i":0,"d":0,"s":"","v":[],"n":{}})"},
      {"if present present empty", marshalSample<Written::IfPresent>(State::PresentEmpty),
       R"({"b":false,"i":0,"d":0,"s":"","ob":false,"os":"","or":{},"bx":{},"l":[],"v":[],"m":{},"a":{},)"
       R"("r":[],"n":{}})"},
      {"if present full", marshalSample<Written::IfPresent>(State::Full), full},
      {"never zero", marshalSample<Written::Never>(State::Zero), "{}"},
      {"never full", marshalSample<Written::Never>(State::Full), "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(c.got, c.want);
  }
}

template <class T>
std::string compact(const T& v) {
  auto text = marshal(v, false);
  // The prefix keeps an error apart from the encoded values and lets the failure test below
  // compare whole messages.
  if (!text) return "error: " + text.error().message();
  return *text;
}

TEST(EncodeTest, TopLevelValues) {
  // Keys are inserted as z, then a, to show that this document type keeps insertion order; the
  // plain nlohmann document in the table has the same order in its text but comes out sorted.
  nlohmann::ordered_json ordered;
  ordered["z"] = 1;
  ordered["a"] = nlohmann::ordered_json::array({true, nullptr});
  struct Case {
    std::string got;
    std::string want;
  };
  // Named: GCC 12 at -O3 takes the destruction of a temporary one for a read (-Wmaybe-uninitialized).
  const Map<std::string> noMap;
  // The first rows separate absent from empty: a List without a value is null, one holding an
  // empty vector is []. The integer limits cover both writer calls, as the largest uint64_t does
  // not fit a signed 64-bit integer.
  const Case cases[] = {
      {compact(std::optional<int64_t>()), "null"},
      {compact(List<int64_t>()), "null"},
      {compact(List<int64_t>(std::vector<int64_t>{})), "[]"},
      {compact(std::vector<std::string>{}), "[]"},
      {compact(noMap), "null"},
      {compact(Any()), "null"},
      {compact(RawJSON{}), "null"},
      {compact(RawJSON{"[1, 2]"}), "[1,2]"},
      {compact("text"), R"("text")"},
      {compact(std::string_view("a&b")), R"("a\u0026b")"},
      {compact(static_cast<const char*>(nullptr)), "null"},
      {compact(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {compact(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {compact(static_cast<uint16_t>(65535)), "65535"},
      {compact(2.5e-7), "2.5e-7"},
      // Keys in byte order: upper case before lower case, non-ASCII last.
      {compact(std::map<std::string, int>{{"b", 1}, {"\xC3\xA9", 2}, {"B", 3}, {"a", 4}, {"<", 5}}),
       "{\"\\u003c\":5,\"B\":3,\"a\":4,\"b\":1,\"\xC3\xA9\":2}"},
      {compact(nlohmann::json::parse(R"({"z":1,"a":[1.5,18446744073709551615,"<"]})")),
       R"({"a":[1.5,18446744073709551615,"\u003c"],"z":1})"},
      {compact(ordered), R"({"z":1,"a":[true,null]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(EncodeTest, MarshalIndentsWithoutFinalNewline) {
  // An empty list stays on one line as [] even when indenting, while a list with items puts each
  // on its own line, two spaces deeper per level.
  std::map<std::string, List<int64_t>> v{{"empty", std::vector<int64_t>{}}, {"two", std::vector<int64_t>{1, 2}}};
  auto text = marshal(v, true);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "{\n"
            "  \"empty\": [],\n"
            "  \"two\": [\n"
            "    1,\n"
            "    2\n"
            "  ]\n"
            "}");
}

TEST(EncodeTest, MarshalFailsOnValuesJsonCannotHold) {
  struct Case {
    std::string got;
    std::string want;
  };
  // The NaN comes after a valid 1, so output has already begun when the error arises, and marshal
  // must still return only the error. The infinity sits in an Any and so takes the document path,
  // with the same wording expected.
  const Case cases[] = {
      {compact(std::vector<double>{1, std::nan("")}), "error: json: unsupported value: NaN"},
      {compact(Any(nlohmann::json(-std::numeric_limits<double>::infinity()))),
       "error: json: unsupported value: -Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // The text is not empty, so it is not replaced by null but reaches the writer's check of raw
  // values. Only the start of the message is compared, leaving the detail after it free.
  auto raw = marshal(RawJSON{"{oops"}, false);
  ASSERT_FALSE(raw.has_value());
  EXPECT_THAT(raw.error().message(), ::testing::StartsWith("json: invalid raw JSON value: "));
}

// The argument converts implicitly to an Encodable that lives until the call ends, long enough for
// the pointer it holds. The writer's status is not read here, so a failure would show only as
// different text.
std::string viaEncodable(const Encodable& value) {
  std::string out;
  Writer w(out, false);
  value.encodeTo(w);
  return out;
}

TEST(EncodeTest, EncodableWritesTheValueItHolds) {
  Inner inner{"n"};
  // The list holds its own copy of inner, wrapped as an entry, so the two Encodables below refer
  // to separate objects.
  List<Inner> list(Entries<Inner>{inner});
  EXPECT_EQ(viaEncodable(inner), R"({"name":"n"})");
  EXPECT_EQ(viaEncodable(list), R"([{"name":"n"}])");
  // The temporary list lasts until the end of the full expression, so the reference held during
  // the call stays valid.
  EXPECT_EQ(viaEncodable(List<Inner>()), "null");
  // An Encodable nested in a container writes what it refers to.
  std::vector<Encodable> mixed{Encodable(inner), Encodable(list)};
  // The vector stores pointers to inner and list, not copies, so both must still exist when it is
  // encoded. Elements of different types can share one array because each carries its own encode
  // function.
  EXPECT_EQ(compact(mixed), R"([{"name":"n"},[{"name":"n"}]])");
}

}  // namespace
}  // namespace platform::json
