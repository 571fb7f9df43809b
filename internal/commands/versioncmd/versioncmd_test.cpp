/*
 * Checks the text and JSON forms of the version command for complete, partial and empty build
 * values.
 */
#include "internal/commands/versioncmd/versioncmd.hpp"

#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::versioncmd {
namespace {

class VersionTest : public testfixture::CommandTest {
 protected:
  // Builds a fresh root for each call and adds a command made from the given values, so the
  // expectations do not depend on the real build.
  std::string run(const version::Info& info, std::vector<std::string> args) {
    auto root = testfixture::testRoot();
    root->add(CommandFor(info));
    args.insert(args.begin(), "version");
    return CommandTest::run(*root, args);
  }
};

TEST_F(VersionTest, PrintsTheVersionTextOrItsParts) {
  struct Case {
    version::Info info;
    std::vector<std::string> flags;
    std::string want;
  };
  const version::Info full{"1.2.0", "abc123", "2024-05-01"};
  const version::Info commitOnly{"1.2.0", "abc123", ""};
  const version::Info bare{"dev", "", "2024-05-01"};
  // A date without a commit is left out of the text but kept in the JSON. Empty commit and date
  // fields disappear from the JSON, while version and formatted are written even when empty.
  // --quiet does not silence the version line.
  const std::vector<Case> cases = {
      {full, {}, "1.2.0 (abc123, 2024-05-01)\n"},
      {commitOnly, {}, "1.2.0 (abc123)\n"},
      {bare, {"--quiet"}, "dev\n"},
      {full, {"--json-compact"},
       R"j({"version":"1.2.0","commit":"abc123","date":"2024-05-01","formatted":"1.2.0 (abc123, 2024-05-01)"})j" "\n"},
      {bare, {"--json-compact"}, R"({"version":"dev","date":"2024-05-01","formatted":"dev"})" "\n"},
      {version::Info{"", "", ""}, {"--json-compact"}, R"({"version":"","formatted":""})" "\n"},
      {commitOnly, {"--json"},
       "{\n  \"version\": \"1.2.0\",\n  \"commit\": \"abc123\",\n  \"formatted\": \"1.2.0 (abc123)\"\n}\n"},
      {full, {"--json", "--jq", ".formatted"}, "1.2.0 (abc123, 2024-05-01)\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.info, c.flags), "");
    EXPECT_EQ(out_.str(), c.want);
  }
}

}  // namespace
}  // namespace tarn::commands::versioncmd
