#include "internal/commands/variable/variable.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::variable {
namespace {

// Scopes, the order of errors and what list, get and delete print: common/org_or_repo_test.cpp,
// beside the secret group.
class VariableTest : public testfixture::GroupTest<&Command> {};

TEST_F(VariableTest, SetPreviewShowsTheBody) {
  writeConfig("{}");
  ASSERT_EQ(tarn({"variable", "set", "-R", "o/r", "ENV", "--value", "prod", "--dry-run", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"dry_run":true,"command":"variable set","method":"POST","path":"/repos/o/r/actions/variables",)"
                        R"("body":{"name":"ENV","value":"prod"},"repo":{"owner":"o","name":"r","full_name":"o/r"}})"
                        "\n");
}

TEST_F(VariableTest, SetSendsTheBodyAndDoesNotReadTheAnswer) {
  login();
  api_.answer("POST /api/v1/repos/o/r/actions/variables", 201, "not json at all");
  ASSERT_EQ(tarn({"variable", "set", "-R", "o/r", "ENV", "--value", "prod"}), "");
  EXPECT_EQ(out_.str(), "Set variable ENV\n");
  ASSERT_EQ(api_.requests().size(), 1u);
  EXPECT_EQ(api_.requests()[0].body, R"({"name":"ENV","value":"prod"})");
  ASSERT_EQ(tarn({"variable", "set", "-R", "o/r", "ENV", "--value", "prod", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"status":"ok"})" "\n");
  // A success message, unlike the JSON, gives way to --quiet.
  ASSERT_EQ(tarn({"--quiet", "variable", "set", "-R", "o/r", "ENV", "--value", "prod"}), "");
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace tarn::commands::variable
