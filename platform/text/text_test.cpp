/*
 * Checks the platform text helpers on in-memory inputs alone, with no fixture or state shared
 * between tests. Larger groups walk a table of inputs and expected results, while small ones state
 * single expectations. Non-ASCII text is mostly spelled as UTF-8 byte escapes, so that valid,
 * truncated and invalid sequences can be written side by side. Several loops print the failing
 * input through quote, so a fault in quote also shows in the messages of other tests. EXPECT
 * macros let a loop go on after a failed case.
 */
#include "platform/text/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform::text {
namespace {

TEST(Quote, EscapesLikeClassicQuoting) {
  struct Case {
    // A std::string can hold a NUL inside the text. That case passes the length 5 itself, because
    // construction from the literal alone would stop after "nul".
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[31m\x7f", R"("\x1b[31m\x7f")"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\""},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"a\xc3", R"("a\xc3")"},                 // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},   // encoded surrogate
      {"\xc2\x85", R"("\u0085")"},             // C1 control
      {"\xc2\xa0", R"("\u00a0")"},             // no-break space
      {"\xe2\x80\xa8", R"("\u2028")"},         // line separator
      {"\xe2\x80\x8b", R"("\u200b")"},         // zero-width space (format)
      {"\xef\xbb\xbf", R"("\ufeff")"},         // byte order mark
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"}, // language tag
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},    // a real U+FFFD is printable
      {"\xcc\x81", "\"\xcc\x81\""},            // combining mark
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.want;
}

TEST(List, BracketsAndBlanks) {
  EXPECT_EQ(list({}), "[]");
  EXPECT_EQ(list({"fetch"}), "[fetch]");
  // An empty item still gets its separating blank, which is why a space stands before the closing
  // bracket.
  EXPECT_EQ(list({"fetch", "origin", ""}), "[fetch origin ]");
}

TEST(Space, UnicodeWhiteSpace) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680',
                     U'\u2000', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(isSpace(c)) << static_cast<uint32_t>(c);
  }
  // These are invisible or control characters that lack the Unicode white space property, so text
  // made of them is not trimmed or split.
  for (char32_t c : {U'a', U'\0', U'\u200b', U'\u180e', U'\ufeff', U'\u001f', U'\u200c'}) {
    EXPECT_FALSE(isSpace(c)) << static_cast<uint32_t>(c);
  }
  // The literal is broken before "b" because a hex escape takes every hex digit that follows;
  // \x80b would be read as one escape.
  EXPECT_TRUE(containsSpace("a\xe3\x80\x80" "b"));
  EXPECT_FALSE(containsSpace("owner/repo\xff"));
}

TEST(Trim, SpaceAndCutsets) {
  EXPECT_EQ(trimSpace(" \t\xc2\xa0 x y\xe3\x80\x80\n"), "x y");
  // Trimming stops at the first character that is not space, so the invalid bytes at both ends
  // also shield the blank between them.
  EXPECT_EQ(trimSpace("\xff \xff"), "\xff \xff");  // invalid bytes are not space
  EXPECT_EQ(trimSpace(" \n "), "");
  EXPECT_EQ(trim("//a/b//", "/"), "a/b");
  EXPECT_EQ(trimLeft("xxaxx", "x"), "axx");
  EXPECT_EQ(trimRight("https://h///", "/"), "https://h");
  EXPECT_EQ(trimRight("///", "/"), "");
  EXPECT_EQ(trim("abc", ""), "abc");
}

TEST(Fields, RunsOfSpace) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fields(""), V{});
  // Text of nothing but space yields no pieces at all, whereas split below yields one empty piece
  // even for empty text.
  EXPECT_EQ(fields(" \t "), V{});
  EXPECT_EQ(fields("  git  log\n--oneline "), (V{"git", "log", "--oneline"}));
  EXPECT_EQ(fields("a\xe2\x80\x83" "b"), (V{"a", "b"}));
}

TEST(Split, EveryOccurrenceKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split("", ","), V{""});
  EXPECT_EQ(split("a,b,,c,", ","), (V{"a", "b", "", "c", ""}));
  EXPECT_EQ(split("a::b", "::"), (V{"a", "b"}));
  EXPECT_EQ(split("abc", "x"), V{"abc"});
  // With an empty separator the cut falls between code points, so the two bytes of the accented
  // letter stay in one piece.
  EXPECT_EQ(split("a\xc3\xa9", ""), (V{"a", "\xc3\xa9"}));
  // Keeping empty pieces is what makes join undo split with the same separator; dropping the one
  // between the two commas would lose a comma.
  EXPECT_EQ(join(split("a,b,,c", ","), ","), "a,b,,c");
  EXPECT_EQ(join({}, ","), "");
}

TEST(ReplaceAll, InsertedTextIsNotSearchedAgain) {
  struct Case {
    std::string in, from, to, want;
  };
  // Matches do not overlap: in "aaa" the first "aa" is consumed and becomes "b", and the single
  // "a" left over cannot match, giving "ba".
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"x", "x", "xx", "xx"},  // would never end if the inserted text were searched
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "-", "abc"},
      {"@FN@ @FN@", "@FN@", "", " "},
  };
  for (const Case& c : cases) {
    // replaceAll edits its argument in place and the table is const, so each case works on a copy.
    std::string s = c.in;
    replaceAll(s, c.from, c.to);
    EXPECT_EQ(s, c.want) << quote(c.in) << " " << quote(c.from);
  }
}

TEST(Case, SimpleUnicodeMapping) {
  struct Case {
    std::string upper;
    std::string lower;
  };
  // Pairs that map both ways.
  const Case pairs[] = {
      {"ABC-XYZ 09", "abc-xyz 09"},
      {"\xc3\x80\xc3\x9e", "\xc3\xa0\xc3\xbe"},            // À Þ
      {"\xc4\x80\xc4\xb2\xc5\x81\xc5\xb8\xc5\xbd", "\xc4\x81\xc4\xb3\xc5\x82\xc3\xbf\xc5\xbe"},  // Ā Ĳ Ł Ÿ Ž
      {"\xce\x91\xce\xa9\xce\x86\xce\x8f", "\xce\xb1\xcf\x89\xce\xac\xcf\x8e"},  // Α Ω Ά Ώ
      {"\xd0\x81\xd0\x90\xd0\xaf\xd1\xa0\xd3\x90", "\xd1\x91\xd0\xb0\xd1\x8f\xd1\xa1\xd3\x91"},  // Ё А Я Ѡ Ӑ
      {"\xef\xbc\xa1", "\xef\xbd\x81"},                    // fullwidth A
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(toLower(c.upper), c.lower) << c.upper;
    EXPECT_EQ(toUpper(c.lower), c.upper) << c.lower;
  }
  // One-way mappings and characters without a simple mapping.
  EXPECT_EQ(toUpper("\xcf\x82"), "\xce\xa3");   // final sigma
  // The result is the Greek capital Mu, whose lower case is the Greek letter and not the micro
  // sign, so this pair cannot join the two-way table.
  EXPECT_EQ(toUpper("\xc2\xb5"), "\xce\x9c");   // micro sign
  EXPECT_EQ(toUpper("\xc3\x9f"), "\xc3\x9f");   // sharp s stays
  // Two bytes become one here, so a mapping may change the byte length and cannot simply overwrite
  // its input.
  EXPECT_EQ(toLower("\xc4\xb0"), "i");          // dotted capital I
  EXPECT_EQ(toUpper("\xc4\xb1"), "I");          // dotless i
  EXPECT_EQ(toUpper("\xc7\x85"), "\xc7\x84");   // title case Dž
  EXPECT_EQ(toLower("\xc7\x85"), "\xc7\x86");
  EXPECT_EQ(toUpper("\xc3\x97\xc3\xb7"), "\xc3\x97\xc3\xb7");  // × ÷ are not letters
  EXPECT_EQ(toLower("A\xff" "B"), "a\xff" "b");  // invalid bytes kept
}

TEST(UTF8, DecodeCountAndValidity) {
  struct Case {
    std::string in;
    char32_t rune;
    size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xc3\xa9", U'\u00e9', 2},
      {"\xe2\x82\xac", U'\u20ac', 3},
      {"\xf0\x9f\x98\x80", U'\U0001f600', 4},
      {"\x80", 0xFFFD, 1},
      {"\xc0\xaf", 0xFFFD, 1},          // overlong
      {"\xe0\x80\xaf", 0xFFFD, 1},      // overlong
      {"\xed\xa0\x80", 0xFFFD, 1},      // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xe2\x82", 0xFFFD, 1},          // truncated
  };
  for (const Case& c : cases) {
    // Every expected length is at least 1, so starting from 0 exposes a decodeRune that leaves the
    // length unset.
    size_t n = 0;
    EXPECT_EQ(decodeRune(c.in, 0, &n), c.rune) << quote(c.in);
    EXPECT_EQ(n, c.length) << quote(c.in);
    std::string back;
    // A decoded U+FFFD stands for a bad byte here, and appending it would write EF BF BD instead
    // of the input, so these cases skip the round trip.
    if (c.rune != 0xFFFD) {
      appendRune(back, c.rune);
      EXPECT_EQ(back, c.in);
    }
  }
  EXPECT_EQ(runeCount("h\xc3\xa9llo \xe6\x97\xa5"), 7u);
  EXPECT_EQ(runeCount("\xe2\x82"), 2u);  // each invalid byte counts one
  EXPECT_TRUE(validUTF8("h\xc3\xa9 \xf0\x9f\x98\x80"));
  EXPECT_FALSE(validUTF8("h\xc3"));
  std::string replaced;
  appendRune(replaced, 0xD800);
  EXPECT_EQ(replaced, "\xef\xbf\xbd");
}

TEST(Parse, Int64) {
  struct Case {
    std::string in;
    // The optional keeps a refused text apart from a parsed 0. The negative limit reaches one
    // further than the positive one, so 9223372036854775808 is accepted only with a minus sign.
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+-1", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt64(c.in), c.want) << quote(c.in);
}

TEST(Parse, Double) {
  struct Case {
    std::string in;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"1.5", 1.5},
      {"-0.25", -0.25},
      {"+2.", 2.0},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {"12", 12.0},
      {"1e-400", 0.0},  // underflow rounds to zero
      {"1e999", std::nullopt},
      {"-1e999", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1.5x", std::nullopt},
      {" 1.5", std::nullopt},
      {"Inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x1p3", std::nullopt},
  };
  // The comparison is exact, without tolerance: "1E-2" must give the same double as the literal
  // 0.01.
  for (const Case& c : cases) EXPECT_EQ(parseDouble(c.in), c.want) << quote(c.in);
}

TEST(Parse, Bool) {
  for (const char* s : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(parseBool(s), true) << s;
  // An empty optional does not equal false, so a refused text would fail here instead of passing
  // as false.
  for (const char* s : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(parseBool(s), false) << s;
  for (const char* s : {"", "yes", "tRUE", " true", "2"}) EXPECT_EQ(parseBool(s), std::nullopt) << s;
}

}  // namespace
}  // namespace platform::text
