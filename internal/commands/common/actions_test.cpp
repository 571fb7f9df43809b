/*
 * Tests the repository and argument helpers inside a real command run, so that the arguments pass
 * through the parser first. Each test gives probe an action that stores the helper's result in a
 * local variable, then compares that result and the error text of the run with a table of cases.
 * The cases concentrate on the edges: empty text, blanks, missing arguments and the limits of
 * int64_t.
 */
#include "internal/commands/common/actions.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::common {
namespace {

namespace cli = platform::cli;
using platform::Result;

// Runs one leaf command "probe" under the program's global flags with the given action.
class ActionHelpersTest : public testfixture::CommandTest {
 protected:
  // Builds a fresh root for each call, so no parsed flag or argument is left over from the case
  // before. The tests read the returned text as the error message, which is empty when the run
  // succeeds.
  std::string probe(std::vector<std::string> args, cli::Action action) {
    auto root = testfixture::testRoot();
    auto leaf = std::make_unique<cli::Command>();
    leaf->name = "probe";
    leaf->action = std::move(action);
    root->add(std::move(leaf));
    // The name of the leaf goes first to select it, and the arguments of the case follow.
    args.insert(args.begin(), "probe");
    return run(*root, std::move(args));
  }
};

TEST_F(ActionHelpersTest, RepositoryComesBeforeTheClientAndTakesNoArgument) {
  struct Case {
    std::vector<std::string> args;
    bool withToken;
    std::string error;  // "" when it resolves
  };
  // The order of the failures is what counts here. Without a token, the first two cases must still
  // complain about the repository, and the third, whose repository is good, gets as far as the
  // missing token. In the last two, "7" is left over as a positional argument.
  const Case cases[] = {
      // A bad repository is reported even without a token.
      {{"-R", "acme"}, false,
       "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository"},
      {{"-R", "acme/tools", "--owner", "other"}, false,
       "repository owner \"acme\" conflicts with owner \"other\""},
      {{"-R", "acme/tools"}, false, "missing Tarnhold token"},
      {{"-R", "acme/tools", "7"}, true, ""},
      {{"--owner", "acme", "-R", "tools", "7"}, true, ""},
  };
  // Both helpers have the same signature and must give the same results here, so the whole table
  // runs once for each of them.
  for (auto helper : {&repoAndSDK, &repoContextAndSDK}) {
    for (const auto& c : cases) {
      writeConfig("{}");
      // The environment belongs to the process and outlives a case, so each case sets or removes
      // both variables instead of inheriting them from the one before.
      if (c.withToken) {
        ::setenv("TARNHOLD_TOKEN", "tok", 1);
        ::setenv("TARNHOLD_BASE_URL", "http://127.0.0.1:9/api/v1", 1);
      } else {
        ::unsetenv("TARNHOLD_TOKEN");
        ::unsetenv("TARNHOLD_BASE_URL");
      }
      std::optional<RepoClient> got;
      EXPECT_EQ(probe(c.args, [&](cli::Command& cmd) -> Result<> {
                  // On an error TRY leaves the action at this point, so the check of the argument
                  // below runs just for the cases that resolve.
                  got = TRY(helper(cmd));
                  // The repository took no positional argument: the id is still first.
                  EXPECT_EQ(TRY(positiveArg(cmd, 0, "run id")), 7);
                  return {};
                }),
                c.error)
          << c.args[0] << " " << c.args[1];
      if (c.error.empty()) {
        ASSERT_TRUE(got);
        // Both spellings, -R acme/tools and --owner acme with -R tools, must end as the same
        // repository.
        EXPECT_EQ(got->Repo.String(), "acme/tools");
      }
    }
  }
}

TEST_F(ActionHelpersTest, PositiveArgTakesSignedDecimalsOfAtLeastOne) {
  struct Case {
    std::vector<std::string> args;
    size_t index;
    std::optional<int64_t> want;  // absent: "positive run id is required"
  };
  // 9223372036854775807 is the largest int64_t and passes, while the next number up does not fit
  // and is refused like text that is no number. The "--" ends the flags, so that "-3" arrives as
  // an argument and is not read as a flag.
  const Case cases[] = {
      {{"1"}, 0, 1},
      {{"+42"}, 0, 42},
      {{"x", "9223372036854775807"}, 1, INT64_MAX},
      {{"0"}, 0, std::nullopt},
      {{"--", "-3"}, 0, std::nullopt},
      {{"+"}, 0, std::nullopt},
      {{" 5"}, 0, std::nullopt},
      {{"5x"}, 0, std::nullopt},
      {{"9223372036854775808"}, 0, std::nullopt},
      {{""}, 0, std::nullopt},
      {{}, 0, std::nullopt},        // missing
      {{"5"}, 1, std::nullopt},     // missing after others
  };
  for (const auto& c : cases) {
    std::optional<int64_t> got;
    const std::string error = probe(c.args, [&](cli::Command& cmd) -> Result<> {
      got = TRY(positiveArg(cmd, c.index, "run id"));
      return {};
    });
    const std::string where = testing::PrintToString(c.args) + " at " + std::to_string(c.index);
    if (c.want) {
      EXPECT_EQ(error, "") << where;
      EXPECT_EQ(got, c.want) << where;
    } else {
      EXPECT_EQ(error, "positive run id is required") << where;
    }
  }
  // A caller with a message of its own gets that message, for the same test.
  EXPECT_EQ(positiveNumber("+7", "project ID must be a positive integer").value(), 7);
  // "0" is a well-formed number, so this reaches the range test, which must give the caller's
  // message too.
  const auto zero = positiveNumber("0", "project ID must be a positive integer");
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message(), "project ID must be a positive integer");
}

TEST_F(ActionHelpersTest, RequiredArgKeepsTheArgumentAsTyped) {
  const std::string missing = "release tag is required";
  struct Case {
    std::vector<std::string> args;
    size_t index;
    std::string want;  // the argument, or the error
  };
  const Case cases[] = {
      {{"v1.0"}, 0, "v1.0"}, {{"x", "v2"}, 1, "v2"},
      {{" "}, 0, " "},  // blanks are the caller's to trim
      {{""}, 0, missing},    {{}, 0, missing},       {{"v1.0"}, 1, missing},
  };
  for (const auto& c : cases) {
    std::string got;
    const std::string error = probe(c.args, [&](cli::Command& cmd) -> Result<> {
      got = TRY(requiredArg(cmd, c.index, "release tag"));
      return {};
    });
    // Folds the result and the error into one text, so that a single column of wanted values
    // serves both. This works because no case expects an empty argument to succeed.
    EXPECT_EQ(error.empty() ? got : error, c.want) << testing::PrintToString(c.args) << " at " << c.index;
  }
  EXPECT_EQ(requiredValue("text", "--body").value(), "text");
  const auto empty = requiredValue("", "--body");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "--body is required");
}

TEST_F(ActionHelpersTest, GivenExactlyCountsArgumentsAsTyped) {
  struct Case {
    std::vector<std::string> args;
    size_t count;
    bool want;
  };
  // No arguments with a count of 0 passes, as there is no empty argument to refuse.
  const Case cases[] = {
      {{"acme"}, 1, true},      {{"acme", "web"}, 2, true}, {{}, 0, true},
      {{"acme"}, 2, false},     {{"acme", "web"}, 1, false}, {{""}, 1, false},
      {{"acme", ""}, 2, false}, {{" "}, 1, true},  // blanks are not trimmed
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the wanted value, so the case also fails if the action does not
    // run.
    bool got = !c.want;
    ASSERT_EQ(probe(c.args, [&](cli::Command& cmd) -> Result<> {
                got = givenExactly(cmd, c.count);
                return {};
              }),
              "");
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.args) << " " << c.count;
  }
}

}  // namespace
}  // namespace tarn::commands::common
