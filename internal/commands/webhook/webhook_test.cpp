/*
 * Runs the webhook commands through the fixture's tarn(), which gives the error text, or an empty
 * string on success. Each run leaves its own output in out_, while api_ keeps the requests of the
 * whole test, so a test can check both what was printed and what was sent. The tests go from
 * arguments refused early, through dry runs that send nothing, to real requests answered by canned
 * replies.
 */
#include "internal/commands/webhook/webhook.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::webhook {
namespace {

using ::testing::HasSubstr;

// Every test starts with a login but outside a repository, so a command that falls back to the
// repository scope without -R fails, which shows when that lookup is reached.
class WebhookTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    noRepository();
    login();
  }
};

TEST_F(WebhookTest, TargetAndArgumentErrorsComeFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A blank --org is an error and not a fall back to the repository, and it is reported ahead of
  // the clash with --user. The last row has valid arguments and names no scope, so it gets as far
  // as the repository lookup and fails there.
  const Case cases[] = {
      {{"webhook", "list", "--org", ""}, "--org requires an organization name"},
      {{"webhook", "list", "--org", "  "}, "--org requires an organization name"},
      {{"webhook", "list", "--user", "--org", "acme"}, "select either --user or --org"},
      {{"webhook", "list", "--user", "--org="}, "--org requires an organization name"},
      {{"webhook", "view", "0"}, "exactly one positive hook id is required"},
      {{"webhook", "view", "abc"}, "exactly one positive hook id is required"},
      {{"webhook", "view"}, "exactly one positive hook id is required"},
      {{"webhook", "view", "1", "2"}, "exactly one positive hook id is required"},
      {{"webhook", "create", "-R", "o/r", "x"}, "unexpected argument \"x\"; use -R/--repo to select a repository"},
      {{"webhook", "delete", "-R", "o/r", "5"}, "webhook deletion requires --yes"},
      {{"webhook", "list"}, "not a git working copy"},
  };
  for (const auto& c : cases) EXPECT_THAT(tarn(c.args), HasSubstr(c.error)) << c.args[1];
  // Checked once after the loop, this covers all the rows: not even the delete without --yes
  // reached the service.
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(WebhookTest, PreviewsNeedNoLoginAndShowTheBody) {
  // With an empty config there is no token, so a preview that needed a login would fail here.
  writeConfig("{}");
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  // Blank event names are dropped: "push, ,issues" gives two events, and " , " gives none, so the
  // key is left out. A create sends config and active even when no flag sets them, with active
  // true by default; an edit without flags has the body {}. The "repo" key appears only in the
  // repository scope.
  const Case cases[] = {
      {{"webhook", "delete", "-R", "o/r", "5", "--dry-run"},
       "DRY RUN  COMMAND         METHOD  PATH\ntrue     webhook delete  DELETE  /repos/o/r/hooks/5\n"},
      {{"webhook", "create", "--org", "acme", "--url", "https://h/x", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"webhook create","method":"POST","path":"/orgs/acme/hooks",)"
       R"("body":{"config":{"url":"https://h/x"},"active":true}})" "\n"},
      {{"webhook", "create", "--user", "--active=false", "--events", "push, ,issues", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"webhook create","method":"POST","path":"/user/hooks",)"
       R"("body":{"events":["push","issues"],"config":{},"active":false}})" "\n"},
      {{"webhook", "edit", "-R", "o/r", "7", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"webhook edit","method":"PATCH","path":"/repos/o/r/hooks/7","body":{},)"
       R"("repo":{"owner":"o","name":"r","full_name":"o/r"}})" "\n"},
      {{"webhook", "edit", "--user", "7", "--active=false", "--events", " , ", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"webhook edit","method":"PATCH","path":"/user/hooks/7","body":{"active":false}})" "\n"},
      {{"webhook", "edit", "--user", "7", "--content-type", "json", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"webhook edit","method":"PATCH","path":"/user/hooks/7",)"
       R"("body":{"config":{"content_type":"json"}}})" "\n"},
  };
  for (const auto& c : cases) {
    // An assertion, since the output compared next means nothing if the run failed.
    ASSERT_EQ(tarn(c.args), "") << c.args[1];
    EXPECT_EQ(out_.str(), c.printed);
  }
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(WebhookTest, RequestsAndOutput) {
  // The second hook lacks most fields: a missing active is shown as false, and missing events, URL
  // and scope as blank cells.
  api_.answer("GET /api/v1/user/hooks", 200,
              R"([{"id":1,"active":true,"events":["push","issues"],"config":{"url":"https://h"},"scope":"user"},)"
              R"({"id":2,"is_inherited":true}])");
  api_.answer("POST /api/v1/repos/o/r/hooks", 201, R"({"id":3,"active":false})");
  // A 204 has no body, so the delete must succeed without JSON to parse. This one answer serves
  // both deletes below.
  api_.answer("DELETE /api/v1/user/hooks/5", 204, "");
  ASSERT_EQ(tarn({"webhook", "list", "--user"}), "");
  EXPECT_EQ(out_.str(),
            "ID  ACTIVE  EVENTS       URL        SCOPE  INHERITED\n"
            "1   true    push,issues  https://h  user   false\n"
            "2   false                                  true\n");
  // The account scope needs no repository, so git must not be asked at all.
  EXPECT_EQ(gitLookups_, 0);
  ASSERT_EQ(tarn({"webhook", "create", "-R", "o/r", "--active=false", "--json-compact"}), "");
  // The reply's false active is left out of the JSON, while is_inherited is printed although the
  // reply has none.
  EXPECT_EQ(out_.str(), R"({"is_inherited":false,"id":3})" "\n");
  // An explicit false must be sent: leaving it out would lose the user's choice.
  EXPECT_EQ(api_.requests().back().body, R"({"config":{},"active":false})");
  ASSERT_EQ(tarn({"webhook", "delete", "--user", "5", "--yes"}), "");
  EXPECT_EQ(out_.str(), "Deleted webhook\n");
  ASSERT_EQ(tarn({"webhook", "delete", "--user", "5", "--yes", "--json-compact"}), "");
  // The service returned nothing, so the id printed is the one from the argument.
  EXPECT_EQ(out_.str(), R"({"hook_id":5})" "\n");
  // No answer was set for this hook, so the service's error must come through.
  EXPECT_THAT(tarn({"webhook", "view", "--org", "acme", "9"}), HasSubstr("Not Found"));
}

// An edit sends only the fields given, to the hook of the selected scope.
TEST_F(WebhookTest, EditSendsThePatch) {
  api_.answer("PATCH /api/v1/orgs/acme/hooks/7", 200, R"({"id":7,"active":false})");
  ASSERT_EQ(tarn({"webhook", "edit", "--org", "acme", "7", "--active=false", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"is_inherited":false,"id":7})" "\n");
  EXPECT_EQ(api_.last().line(), "PATCH /api/v1/orgs/acme/hooks/7");
  // No config key here, unlike a create, which sends an empty one.
  EXPECT_EQ(api_.last().body, R"({"active":false})");
}

}  // namespace
}  // namespace tarn::commands::webhook
