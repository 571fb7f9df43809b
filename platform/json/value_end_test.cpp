#include "platform/json/value_end.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/reader.hpp"

namespace platform::json {
namespace {

// The end found when the text arrives in two chunks cut at `cut`, as an offset in the text.
std::optional<size_t> endWhenCutAt(std::string_view text, size_t cut) {
  ValueEnd tracker;
  if (auto end = tracker.endIn(text.substr(0, cut))) return *end;
  if (auto end = tracker.endIn(text.substr(cut))) return cut + *end;
  return std::nullopt;
}

TEST(ValueEndTest, FindsTheEndOfTheFirstValueWhereverTheChunksAreCut) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    std::optional<size_t> end;
  };
  const Case cases[] = {
      {R"({"a":"}"} )", 9},
      {R"({"k":"\\"}  {})", 10},  // an escaped backslash does not escape the quote
      {R"("x\"y"  )", 6},
      {"[1,[2,{}]]\n\n", 10},
      {"  {}", 4},
      {"123 ", 3},
      {"true\r\n", 4},
      {bom + "\n{\"a\":[1]} ", 13},  // the mark starts no value; the blank after it ends none
      {R"({"a":[1,2)", std::nullopt},
      {"123", std::nullopt},  // a number at the top ends only with a blank or the text
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(endWhenCutAt(c.text, cut), c.end) << "cut at " << cut;
    }
    // Where the reader, reading the value over, stops too.
    if (c.end) {
      Reader in(c.text);
      ASSERT_TRUE(in.skip());
      EXPECT_EQ(in.offset(), *c.end);
    }
  }
}

}  // namespace
}  // namespace platform::json
