/*
 * Checks that the assignment command prints JSON whatever output format is asked for, passes its
 * id on as text, and tests the id before it needs a token.
 */
#include "internal/commands/lectoria/lectoria.hpp"

#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::lectoria {
namespace {

using Args = std::vector<std::string>;

class LectoriaTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    login();
  }
  // Puts the group name in front, so the tests start at the subcommand.
  std::string run(Args args) {
    args.insert(args.begin(), "lectoria");
    return tarn(std::move(args));
  }
};

TEST_F(LectoriaTest, AssignmentPrintsJSONInEveryFormat) {
  api_.answer("GET /api/v1/assignments/7", 200, R"({"id":7,"title":"Lab 1","accepted":3,"public_repo":false})");
  // Neither the table format nor the extra argument changes the result. The public_repo field,
  // received as false, is not written back.
  ASSERT_EQ(run({"assignment", "7", "--output", "table", "ignored"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"id\": 7,\n  \"title\": \"Lab 1\",\n  \"accepted\": 3\n}\n");
  ASSERT_EQ(run({"assignment", "7", "--json-compact", "--jq", ".title"}), "");
  EXPECT_EQ(out_.str(), "Lab 1\n");
  // The id is text, passed on as one path segment.
  EXPECT_EQ(run({"assignment", "x/1"}), "tarnhold: 404 Not Found: Not Found");
  EXPECT_EQ(api_.requests().back().target, "/api/v1/assignments/x%2F1");
}

TEST_F(LectoriaTest, IdRequiredBeforeAnyLogin) {
  writeConfig("");
  // A missing id and an empty one give the same error, ahead of the token's.
  EXPECT_EQ(run({"assignment"}), "assignment id is required");
  EXPECT_EQ(run({"assignment", ""}), "assignment id is required");
  EXPECT_EQ(run({"assignment", "7"}), "missing Tarnhold token");
  EXPECT_TRUE(api_.requests().empty());
}

}  // namespace
}  // namespace tarn::commands::lectoria
