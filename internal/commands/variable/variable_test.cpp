#include "internal/commands/variable/variable.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::variable {
namespace {

using ::testing::HasSubstr;

class VariableTest : public testfixture::GroupTest<&Command> {};

TEST_F(VariableTest, ErrorsInTheOrderTheUserMeetsThem) {
  struct Case {
    std::vector<std::string> args;
    bool withLogin;
    std::string error;
  };
  const Case cases[] = {
      {{"variable", "set", "ENV", "--value", "x", "--dry-run", "--org", "acme"}, false,
       "unsupported dry-run for variable set"},
      {{"variable", "set", "-R", "o/r", "--dry-run"}, false, "variable name is required"},
      {{"variable", "set", "-R", "o/r", "ENV", "--dry-run"}, false, "--value is required"},
      {{"variable", "get", "-R", "o/r"}, false, "missing Tarnhold token"},
      {{"variable", "get", "-R", "o/r"}, true, "variable name is required"},
      {{"variable", "set", "-R", "o/r", "ENV"}, true, "--value is required"},
      {{"variable", "list", "-R", "o/r", "extra"}, true,
       "unexpected argument \"extra\"; use -R/--repo to select a repository"},
      {{"variable", "delete", "-R", "o/r", "ENV"}, true, "variable deletion requires --yes"},
  };
  for (const auto& c : cases) {
    if (c.withLogin) {
      login();
    } else {
      writeConfig("{}");
    }
    EXPECT_THAT(tarn(c.args), HasSubstr(c.error)) << c.args[1];
  }
  EXPECT_TRUE(api_.requests().empty());
}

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

TEST_F(VariableTest, ListGetAndDeleteInBothScopes) {
  login();
  api_.answer("GET /api/v1/orgs/acme/actions/variables", 200,
              R"({"total_count":1,"variables":[{"name":"ENV","value":"prod"}]})");
  api_.answer("GET /api/v1/repos/o/r/actions/variables/ENV", 200, R"({"name":"ENV","value":"dev"})");
  api_.answer("DELETE /api/v1/orgs/acme/actions/variables/ENV", 204, "");
  ASSERT_EQ(tarn({"variable", "list", "--org", "acme", "ignored"}), "");
  EXPECT_EQ(out_.str(), "NAME  VALUE\nENV   prod\n");
  ASSERT_EQ(tarn({"variable", "get", "-R", "o/r", "ENV"}), "");
  EXPECT_EQ(out_.str(), "NAME  VALUE\nENV   dev\n");
  ASSERT_EQ(tarn({"variable", "delete", "--org", "acme", "ENV", "--yes"}), "");
  EXPECT_EQ(out_.str(), "Deleted variable ENV\n");
}

}  // namespace
}  // namespace tarn::commands::variable
