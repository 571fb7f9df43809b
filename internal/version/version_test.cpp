/*
 * Checks the version text and the choice between build and module version on fixed inputs, so the
 * results do not depend on how the test itself was built.
 */
#include "internal/version/version.hpp"

#include <gtest/gtest.h>

namespace tarn::version {
namespace {

TEST(Format, CommitAndDateShownWhenSet) {
  struct Case {
    std::string version, commit, date, text;
  };
  const std::vector<Case> cases = {
      {"1.2.0", "abc123", "2024-05-01", "1.2.0 (abc123, 2024-05-01)"},
      {"1.2.0", "abc123", "", "1.2.0 (abc123)"},
      {"1.2.0", "", "2024-05-01", "1.2.0"},
      {"dev", "", "", "dev"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.version, c.commit, c.date), c.text);
    // Both overloads run on each row, so one that swapped commit and date would fail.
    EXPECT_EQ(Format(Info{c.version, c.commit, c.date}), c.text);
  }
}

TEST(ResolveVersion, DevGivesWayToARecordedModuleVersion) {
  EXPECT_EQ(resolveVersion("dev", "v1.4.0"), "v1.4.0");
  EXPECT_EQ(resolveVersion("dev", ""), "dev");
  EXPECT_EQ(resolveVersion("dev", "(devel)"), "dev");
  EXPECT_EQ(resolveVersion("1.0.0", "v1.4.0"), "1.0.0");
}

}  // namespace
}  // namespace tarn::version
