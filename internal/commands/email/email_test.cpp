/*
 * Drives the `email` commands against a fake service with canned answers, then checks both the
 * printed output and the requests that the service recorded. SetUp logs in before each test, so
 * the test for a missing token has to undo that first.
 */
#include "internal/commands/email/email.hpp"

#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::email {
namespace {

using Args = std::vector<std::string>;

// The second address carries nothing but its name, to show how absent fields are rendered.
constexpr const char* kEmails =
    R"([{"email":"a@x","primary":true,"verified":true,"visibility":"public"},{"email":"b@x"}])";

class EmailTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    // The base fixture is set up before login() is called on it.
    GroupTest::SetUp();
    login();
  }
  std::string run(Args args) {
    args.insert(args.begin(), "email");
    return tarn(std::move(args));
  }
};

TEST_F(EmailTest, ListAndAdd) {
  api_.answer("GET /api/v1/user/emails", 200, kEmails);
  api_.answer("POST /api/v1/user/emails", 201, kEmails);
  const std::string table =
      "EMAIL  PRIMARY  VERIFIED  VISIBILITY\n"
      "a@x    true     true      public\n"
      "b@x    false    false     \n";
  // The stray argument is accepted, because runList does not look at its arguments.
  ASSERT_EQ(run({"list", "ignored"}), "");
  EXPECT_EQ(out_.str(), table);
  EXPECT_EQ(api_.requests().back().target, "/api/v1/user/emails?page=1&per_page=30");

  ASSERT_EQ(run({"add", "a@x", "b@x"}), "");
  EXPECT_EQ(out_.str(), table);
  EXPECT_EQ(api_.requests().back().method, "POST");
  EXPECT_EQ(api_.requests().back().body, R"({"emails":["a@x","b@x"]})");

  // Both addresses come back although one was sent, since the output follows the reply. Fields
  // absent from it stay absent in JSON, while the table shows them as false or blank.
  ASSERT_EQ(run({"add", "b@x", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"([{"email":"a@x","primary":true,"verified":true,"visibility":"public"},{"email":"b@x"}])" "\n");
}

TEST_F(EmailTest, DeleteSendsOneRequestWithEveryAddressAndNoConfirmation) {
  api_.answer("DELETE /api/v1/user/emails", 204, "");
  ASSERT_EQ(run({"rm", "a@x", "b@x"}), "");
  EXPECT_EQ(out_.str(), "Deleted email address\n");
  // Two addresses must make one request, and the ASSERT keeps the indexing below from running on
  // an empty list.
  ASSERT_EQ(api_.requests().size(), 1u);
  EXPECT_EQ(api_.requests()[0].method, "DELETE");
  EXPECT_EQ(api_.requests()[0].target, "/api/v1/user/emails");
  EXPECT_EQ(api_.requests()[0].body, R"({"emails":["a@x","b@x"]})");

  ASSERT_EQ(run({"delete", "a@x", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"deleted":["a@x"]})" "\n");
  ASSERT_EQ(run({"delete", "a@x", "--quiet"}), "");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(EmailTest, AddressesAreRequiredBeforeAnyLogin) {
  // An empty configuration replaces the login made in SetUp.
  writeConfig("");
  EXPECT_EQ(run({"add"}), "at least one email is required");
  EXPECT_EQ(run({"delete"}), "at least one email is required");
  EXPECT_EQ(run({"rm"}), "at least one email is required");
  // With an address given, the command gets past the argument check and stops at the token, still
  // before any request.
  EXPECT_EQ(run({"rm", "a@x"}), "missing Tarnhold token");
  EXPECT_TRUE(api_.requests().empty());
}

}  // namespace
}  // namespace tarn::commands::email
