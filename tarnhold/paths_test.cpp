/*
 * Runs tables of inputs against the path helpers: escaping single segments in place, the error for
 * each refused segment, the repository prefix, and whole paths that keep their slashes. No client
 * or network is involved.
 */
#include <gtest/gtest.h>

#include "tarnhold/client.hpp"

namespace tarnhold {
namespace {

TEST(EscapePathSegments, EscapesEachSegmentInPlace) {
  struct Case {
    std::string in, want;
  };
  // "..." passes because the exact texts "." and ".." are what is refused; "é" gives two escapes,
  // one per UTF-8 byte.
  std::vector<Case> cases = {
      {"acme", "acme"},
      {"a/b", "a%2Fb"},
      {"a b;c,d?e#f%g", "a%20b%3Bc%2Cd%3Fe%23f%25g"},
      {"-_.~$&+:=@", "-_.~$&+:=@"},
      {"...", "..."},
      {"é", "%C3%A9"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    ASSERT_TRUE(escapePathSegments(&s)) << c.in;
    EXPECT_EQ(s, c.want);
  }
}

TEST(EscapePathSegments, FirstBadSegmentStops) {
  struct Case {
    std::string a, b;
    // Puts a null pointer in the second place, so b is not passed in that row.
    bool nullSecond;
    std::string error;
  };
  std::vector<Case> cases = {
      {"", "x", false, "tarnhold: path segment must not be empty"},
      {"a/b", "", false, "tarnhold: path segment must not be empty"},
      {"a/b", "", true, "tarnhold: path segment must not be nil"},
      {".", "x", false, "tarnhold: path segment must not be \".\" or \"..\""},
      {"a/b", "..", false, "tarnhold: path segment must not be \".\" or \"..\""},
  };
  // Copied by value because the call rewrites c.a, which would otherwise change the table.
  for (auto c : cases) {
    auto r = c.nullSecond ? escapePathSegments(&c.a, nullptr) : escapePathSegments(&c.a, &c.b);
    ASSERT_FALSE(r) << c.a << " " << c.b;
    EXPECT_EQ(r.error().message(), c.error);
  }
  // Segments before the failing one are already replaced.
  std::string a = "a/b", b;
  (void)escapePathSegments(&a, &b);
  // b is empty, so the call fails on it after a was rewritten: a failed call can leave its inputs
  // partly escaped.
  EXPECT_EQ(a, "a%2Fb");
}

TEST(RepoPath, EscapesOwnerAndName) {
  EXPECT_EQ(repoPath("acme", "tools").value(), "/repos/acme/tools");
  EXPECT_EQ(repoPath("a/b", "c d").value(), "/repos/a%2Fb/c%20d");
  EXPECT_EQ(repoPath("", "tools").error().message(), "tarnhold: path segment must not be empty");
  EXPECT_EQ(repoPath("acme", "").error().message(), "tarnhold: path segment must not be empty");
}

TEST(PathEscapeSegments, KeepsSlashesAndEmptyPieces) {
  struct Case {
    std::string in, want;
  };
  // "/lead//trail/" splits into five pieces, three of them empty; unlike escapePathSegments, this
  // helper accepts those.
  std::vector<Case> cases = {
      {"docs/read me.md", "docs/read%20me.md"},
      {"/lead//trail/", "/lead//trail/"},
      {"feature/a?b", "feature/a%3Fb"},
      {"", ""},
      {"a/.../b", "a/.../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(pathEscapeSegments(c.in).value(), c.want) << c.in;
  // The dot segment is tried alone, in the middle, first and last.
  for (std::string bad : {"..", "a/../b", "./x", "x/."}) {
    auto r = pathEscapeSegments(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "tarnhold: path segment must not be \".\" or \"..\"");
  }
}

}  // namespace
}  // namespace tarnhold
