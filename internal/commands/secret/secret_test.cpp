/*
 * Runs secret command lines against a fake service and compares the output and the requests. The
 * cases cover what this group adds to the shared scope handling: the redacted preview, the way the
 * encrypted value travels, the paged envelope and errors from the service.
 */
#include "internal/commands/secret/secret.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::secret {
namespace {

using ::testing::HasSubstr;

// Scopes, the order of errors and what view and delete print: common/org_or_repo_test.cpp,
// beside the variable group.
class SecretTest : public testfixture::GroupTest<&Command> {};

TEST_F(SecretTest, SetPreviewRedactsTheValueAndEscapesTheName) {
  // No token in the config: a preview must work without a login.
  writeConfig("{}");
  // The slash in the name would split the path if it were not escaped.
  ASSERT_EQ(tarn({"secret", "set", "-R", "o/r", "A/B", "--encrypted-value", "CIPHER", "--dry-run"}), "");
  EXPECT_EQ(out_.str(),
            "DRY RUN  COMMAND     METHOD  PATH\n"
            "true     secret set  PUT     /repos/o/r/actions/secrets/A%2FB\n");
  ASSERT_EQ(tarn({"secret", "set", "-R", "o/r", "A/B", "--encrypted-value", "CIPHER", "--dry-run", "--json-compact"}), "");
  EXPECT_EQ(out_.str(),
            R"({"dry_run":true,"command":"secret set","method":"PUT","path":"/repos/o/r/actions/secrets/A%2FB",)"
            R"("query":{"encrypted_value":"\u003credacted\u003e"},"repo":{"owner":"o","name":"r","full_name":"o/r"}})"
            "\n");
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(SecretTest, SetSendsTheValueOnlyInTheQueryAndPrintsTheRecord) {
  login();
  api_.answer("PUT /api/v1/repos/o/r/actions/secrets/TOKEN", 201, R"({"name":"TOKEN","created_at":"2024-01-02"})");
  // A record, not a success message: --quiet does not hide it.
  ASSERT_EQ(tarn({"--quiet", "secret", "set", "-R", "o/r", "TOKEN", "--encrypted-value", "c+/="}), "");
  EXPECT_EQ(out_.str(), "NAME   CREATED\nTOKEN  2024-01-02\n");
  ASSERT_EQ(api_.requests().size(), 1u);
  // The value holds three characters with a meaning in queries: + becomes %2B, / becomes %2F and =
  // becomes %3D. A bare + could be read as a space and spoil the ciphertext.
  EXPECT_EQ(api_.requests()[0].target, "/api/v1/repos/o/r/actions/secrets/TOKEN?encrypted_value=c%2B%2F%3D");
  EXPECT_EQ(api_.requests()[0].body, "");
  // Both streams are searched, since a value could leak through a message as well as through the
  // result.
  EXPECT_THAT(out_.str() + err_.str(), ::testing::Not(HasSubstr("c+/=")));
}

TEST_F(SecretTest, ListKeepsTheFirstEnvelopeWithEveryItemFetched) {
  login();
  std::string next = "<" + api_.baseURL() + "/repos/o/r/actions/secrets?page=2>; rel=\"next\"";
  api_.answer("GET /api/v1/repos/o/r/actions/secrets", 200,
              R"({"total_count":3,"secrets":[{"name":"A"},{"name":"B"}]})", {{"Link", next}});
  // Two items per page and a limit of 3 force a second request: 2 + 2 gives 4, cut to 3.
  ASSERT_EQ(tarn({"secret", "list", "-R", "o/r", "--per-page", "2", "--limit", "3", "--json-compact"}), "");
  // Both pages come from the same canned answer: the limit cuts the second one.
  EXPECT_EQ(out_.str(), R"({"total_count":3,"secrets":[{"name":"A"},{"name":"B"},{"name":"A"}]})" "\n");
  auto seen = api_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].query("page"), "2");

  // Replaces the earlier answer for the same path, now without a next link.
  api_.answer("GET /api/v1/repos/o/r/actions/secrets", 200, R"({"total_count":0,"secrets":[]})");
  ASSERT_EQ(tarn({"secret", "list", "-R", "o/r"}), "");
  EXPECT_EQ(out_.str(), "NAME  CREATED\n");
  ASSERT_EQ(tarn({"secret", "list", "-R", "o/r", "--json-compact"}), "");
  // The zero total and the empty list are omitted, leaving an empty object.
  EXPECT_EQ(out_.str(), "{}\n");
}

TEST_F(SecretTest, ServiceErrorsPassThrough) {
  login();
  api_.answer("GET /api/v1/repos/o/r/actions/secrets/GONE", 404, R"({"message":"secret not found"})");
  // The service's own message from the 404 body must reach the user.
  EXPECT_THAT(tarn({"secret", "view", "-R", "o/r", "GONE"}), HasSubstr("secret not found"));
}

}  // namespace
}  // namespace tarn::commands::secret
