/*
 * Runs `repo migrate` in-process against the fake service and pins three things: the JSON body the
 * flags turn into, a preview that needs neither login nor environment, and the order in which bad
 * input is refused. SetUp clears both secret variables and installs one canned reply, so a test
 * sets just the variables it needs before it calls run. Each run forgets earlier requests, which
 * lets one test check many command lines in turn.
 */
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/repo/repo_test_fixture.hpp"

namespace tarn::commands::repo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Args;

class MigrateTest : public testing::RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    ::unsetenv("MIGRATE_TOKEN");
    ::unsetenv("MIGRATE_PASSWORD");
    // The printed row comes from this answer and not from the flags, so the same output is
    // expected in each case that sends a request.
    reply("POST /repos/migrate",
          R"({"repository":{"full_name":"me/copy"},"status":"queued","status_url":"https://s/9"})");
  }
  // Members are constructed before SetUp runs, so the guards exist before it unsets the two
  // variables.
  testsupport::EnvGuard token_{"MIGRATE_TOKEN"}, password_{"MIGRATE_PASSWORD"};
};

TEST_F(MigrateTest, SendsTheGivenFieldsAndTheSecretsOnlyInTheBody) {
  ::setenv("MIGRATE_TOKEN", "tok-s3cret", 1);
  ::setenv("MIGRATE_PASSWORD", "pw-s3cret", 1);
  struct Case {
    Args args;
    std::string body;
  };
  // Without --source-type the body still says git, but `--source-type=` drops the field. A boolean
  // given as false is sent as false. The padded " MIGRATE_TOKEN " shows that the variable name is
  // trimmed before the lookup.
  const std::vector<Case> cases = {
      {{"--name", "copy", "--source-url", "https://old/x.git"},
       R"({"name":"copy","source_url":"https://old/x.git","source_type":"git"})"},
      {{"--name", "copy", "--source-url", "u", "--source-type=", "--private=false", "--use-lfs", "--owner", "team",
        "--description", "d", "--lfs-endpoint", "l", "--source-username", "bob", "--pull-requests", "--releases=false"},
       R"({"name":"copy","source_url":"u","description":"d","lfs_endpoint":"l","owner":"team","private":false,)"
       R"("pull_requests":true,"releases":false,"source_username":"bob","use_lfs":true})"},
      {{"--name", "copy", "--source-url", "u", "--source-type", "gitlab", "--source-token-env", " MIGRATE_TOKEN ",
        "--source-password-env", "MIGRATE_PASSWORD"},
       R"({"name":"copy","source_url":"u","source_password":"pw-s3cret","source_token":"tok-s3cret",)"
       R"("source_type":"gitlab"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(run(words({"migrate"}, c.args, {})), "");
    auto s = only();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.target, "/repos/migrate");
    EXPECT_EQ(s.body, c.body);
    EXPECT_EQ(out(), "REPOSITORY  STATUS  STATUS URL\nme/copy     queued  https://s/9\n");
  }
  ASSERT_EQ(run({"migrate", "--name", "c", "--source-url", "u", "--source-token-env", "MIGRATE_TOKEN", "--json"}), "");
  // The token value ends in s3cret, so this would fail if the JSON output echoed the request body.
  EXPECT_THAT(out(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(out(), HasSubstr(R"("status": "queued")"));
}

TEST_F(MigrateTest, PreviewReadsNoEnvironmentAndNeedsNoLogin) {
  noLogin();
  ::setenv("MIGRATE_PASSWORD", "pw-s3cret", 1);
  // The same unset variable is an error in a real run. Here the flag alone is enough to put a
  // redacted source_token in the body.
  ASSERT_EQ(run({"migrate", "--name", "copy", "--source-url", "u", "--source-token-env", "UNSET_VARIABLE_X",
                 "--source-password-env", "MIGRATE_PASSWORD", "--dry-run", "--json-compact"}),
            "");
  EXPECT_EQ(out(), R"({"dry_run":true,"command":"repo migrate","method":"POST","path":"/repos/migrate",)"
                   R"("body":{"name":"copy","source_url":"u","source_password":"\u003credacted\u003e",)"
                   R"("source_token":"\u003credacted\u003e","source_type":"git"}})"
                   "\n");
  ASSERT_EQ(run({"migrate", "--name", "copy", "--source-url", "u", "--dry-run"}), "");
  EXPECT_EQ(out(), "DRY RUN  COMMAND       METHOD  PATH\ntrue     repo migrate  POST    /repos/migrate\n");
  EXPECT_TRUE(seen().empty());
}

TEST_F(MigrateTest, FailuresComeInTheirOrder) {
  noLogin();
  ::setenv("MIGRATE_TOKEN", "", 1);
  struct Case {
    Args args;
    std::string error;
  };
  // A stray argument wins over missing fields, and missing fields win over a bad source type,
  // which is refused even in a preview. A variable set to "" counts as unset. A blank variable
  // name counts as not given, so the last case gets as far as the login check.
  const std::vector<Case> cases = {
      {{"x", "--name", "c"}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      {{"--name", " ", "--source-url", "u"}, "--name and --source-url are required"},
      {{"--name", "c", "--source-type", "GitHub"}, "--name and --source-url are required"},
      {{"--name", "c", "--source-url", "u", "--source-type", "GitHub", "--dry-run"},
       R"(invalid --source-type value "GitHub"; expected one of git, github, gitea, gitlab)"},
      {{"--name", "c", "--source-url", "u", "--source-token-env", "UNSET_VARIABLE_X"},
       "source token: environment variable UNSET_VARIABLE_X is empty or unset"},
      {{"--name", "c", "--source-url", "u", "--source-token-env", "MIGRATE_TOKEN"},
       "source token: environment variable MIGRATE_TOKEN is empty or unset"},
      {{"--name", "c", "--source-url", "u", "--source-password-env", " UNSET_VARIABLE_X "},
       "source password: environment variable UNSET_VARIABLE_X is empty or unset"},
      {{"--name", "c", "--source-url", "u", "--source-token-env", "  "}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(words({"migrate"}, c.args, {})), c.error);
  }
  EXPECT_TRUE(seen().empty());
}

}  // namespace
}  // namespace tarn::commands::repo
