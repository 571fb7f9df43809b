// The token and secret values never reach standard output, standard error or the client's
// debug lines, through every command that handles them; only `auth token` prints the token.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/client/client.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/config/config.hpp"
#include "testsupport/app_test.hpp"
#include "testsupport/assert_ok.hpp"

namespace tarn::entry {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The five values differ from one another, so a failed check names the secret that leaked.
constexpr const char* kToken = "tok-Zq8-sekrit";
constexpr const char* kNewToken = "tok-Nw4-sekrit";
constexpr const char* kCipher = "cipher-Vx91-sekrit";
constexpr const char* kSourceToken = "src-tok-Mg2-sekrit";
constexpr const char* kSourcePassword = "src-pw-Mg3-sekrit";

// The entry fixture with the token in the login only, and every client's debug lines kept.
class SecretsNeverShown : public testsupport::AppTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: the unset after it removes TARNHOLD_TOKEN whatever that set-up
    // did, and the config file below can then supply the token.
    AppTest::SetUp();
    ::unsetenv("TARNHOLD_TOKEN");
    ::setenv("MIGRATE_TOKEN", kSourceToken, 1);
    ::setenv("MIGRATE_PASSWORD", kSourcePassword, 1);
    const auto path = config::DefaultPath();
    ASSERT_OK(path);
    // An ofstream creates no parent directories and would fail without a word, so they are made
    // first. The temporary stream closes at the end of its statement, which leaves the whole file
    // on disk before a command reads it.
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
    std::ofstream(*path, std::ios::binary) << service_.configJSON(kToken);

    const std::string user = R"({"id":7,"login":"me"})";
    // The table's /missing and OTHER rows ask for paths not answered here, and expect status 1.
    service_.answer("GET /user", 200, user);
    service_.answer("PUT /repos/o/r/actions/secrets/NAME", 201, R"({"name":"NAME","created_at":"2024-01-02"})");
    service_.answer("POST /repos/migrate", 201,
                    R"({"repository":{"full_name":"me/copy"},"status":"queued","status_url":"https://s/9"})");

    // Kept before the replacement below, which captures this fixture: TearDown must put the old
    // builder back, or later tests would call into a destroyed object.
    saved_ = commands::common::clientBuilder;
    commands::common::clientBuilder = [this](const client::Options& o) {
      // A copy, as the options come in const; everything but the debug writer reaches the client
      // as the command set it.
      client::Options withDebug = o;
      withDebug.DebugOut = &debug_;
      ++built_;
      return client::New(withDebug);
    };
  }
  void TearDown() override { commands::common::clientBuilder = saved_; }

  // Each run on a program built for it.
  int run(std::vector<std::string> words) {
    newApp();
    return AppTest::run(std::move(words));
  }

  // Constructed with the fixture, so both guards exist before SetUp sets their variables.
  testsupport::EnvGuard sourceToken_{"MIGRATE_TOKEN"}, sourcePassword_{"MIGRATE_PASSWORD"};
  cmdutil::ClientBuilder saved_;
  // Shared by every client built in a test, and grows until the test empties it.
  std::ostringstream debug_;
  int built_ = 0;
};

TEST_F(SecretsNeverShown, InAnyOutputOfTheCommandsThatHandleThem) {
  const std::string base = service_.baseURL();
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The order matters: spare is added, replaced, edited, shown, switched to and logged out, and
  // each step needs the login that the earlier ones left. Rows with status 1 are here because
  // error messages must not show a secret either.
  const std::vector<Case> cases = {
      {{"auth", "status"}, 0},
      {{"auth", "status", "--json"}, 0},
      {{"auth", "login", "list"}, 0},
      {{"auth", "login", "list", "--json"}, 0},
      {{"auth", "login", "show", "work"}, 0},
      {{"auth", "login", "show", "work", "--json"}, 0},
      {{"auth", "login", "add", "spare", "--base-url", base, "--token", kNewToken}, 0},
      {{"auth", "login", "add", "spare", "--base-url", base, "--token", kNewToken}, 0},  // replaces it
      {{"auth", "login", "edit", "spare", "--token", kNewToken, "--json"}, 0},
      {{"auth", "login", "show", "spare", "--json"}, 0},
      {{"auth", "login", "add", "bad", "--base-url", " ", "--token", kNewToken}, 1},
      {{"auth", "switch", "spare"}, 0},
      {{"auth", "switch", "work"}, 0},
      {{"auth", "logout", "spare"}, 0},
      {{"config", "list"}, 0},
      {{"config", "list", "--json"}, 0},
      {{"config", "get", "base_url"}, 0},
      {{"config", "set", "base_url", base}, 0},
      {{"api", "/user"}, 0},
      {{"api", "/user", "--include"}, 0},
      {{"api", "/missing", "--include"}, 1},
      {{"secret", "set", "-R", "o/r", "NAME", "--encrypted-value", kCipher}, 0},
      {{"secret", "set", "-R", "o/r", "NAME", "--encrypted-value", kCipher, "--json"}, 0},
      {{"secret", "set", "-R", "o/r", "NAME", "--encrypted-value", kCipher, "--dry-run"}, 0},
      {{"secret", "set", "-R", "o/r", "NAME", "--encrypted-value", kCipher, "--dry-run", "--json"}, 0},
      {{"secret", "set", "-R", "o/r", "OTHER", "--encrypted-value", kCipher}, 1},  // 404
      {{"meta", "context"}, 0},
      {{"meta", "context", "--json"}, 0},
      {{"meta", "context", "--verify", "--json"}, 0},
      {{"repo", "migrate", "--name", "copy", "--source-url", "u", "--source-token-env", "MIGRATE_TOKEN",
        "--source-password-env", "MIGRATE_PASSWORD"},
       0},
      {{"repo", "migrate", "--name", "copy", "--source-url", "u", "--source-token-env", "MIGRATE_TOKEN",
        "--source-password-env", "MIGRATE_PASSWORD", "--json"},
       0},
      {{"repo", "migrate", "--name", "copy", "--source-url", "u", "--source-token-env", "MIGRATE_TOKEN",
        "--source-password-env", "MIGRATE_PASSWORD", "--dry-run", "--json"},
       0},
  };
  // The secrets do reach the service, where they belong.
  bool sawCipher = false, sawSource = false;
  // The flags only turn from false to true, so one matching request in any run is enough. The
  // cipher is looked for in the request target and the source password in the body.
  auto look = [&] {
    for (const auto& r : seen()) {
      sawCipher = sawCipher || r.target.find(kCipher) != std::string::npos;
      sawSource = sawSource || r.body.find(kSourcePassword) != std::string::npos;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Emptied for each case, so that a match below belongs to this command and not to an earlier
    // one.
    debug_.str("");
    // The status is checked too: a command that failed early might print no secret and so pass the
    // checks below without having handled one.
    EXPECT_EQ(run(c.args), c.status) << err_.str();
    look();
    // All five are looked for in all three outputs, 15 checks a case, even where the command was
    // not given that secret.
    for (const char* secret : {kToken, kNewToken, kCipher, kSourceToken, kSourcePassword}) {
      EXPECT_THAT(out_.str(), Not(HasSubstr(secret)));
      EXPECT_THAT(err_.str(), Not(HasSubstr(secret)));
      EXPECT_THAT(debug_.str(), Not(HasSubstr(secret)));
    }
  }
  // The builder was used, and its debug writer saw the requests.
  EXPECT_GT(built_, 0);
  // A "does not contain" check also passes on an empty stream, so one real, not dry, run must show
  // that request lines do arrive in debug_.
  debug_.str("");
  ASSERT_EQ(run({"secret", "set", "-R", "o/r", "NAME", "--encrypted-value", kCipher}), 0);
  EXPECT_THAT(debug_.str(), HasSubstr("PUT "));
  look();
  EXPECT_TRUE(sawCipher);
  EXPECT_TRUE(sawSource);
}

TEST_F(SecretsNeverShown, ExceptWhereAuthTokenPrintsIt) {
  ASSERT_EQ(run({"auth", "token"}), 0) << err_.str();
  // Compared whole: the token from the config file and one newline, so a label or a second line
  // would fail.
  EXPECT_EQ(out_.str(), std::string(kToken) + "\n");
  EXPECT_THAT(err_.str(), Not(HasSubstr(kToken)));
}

}  // namespace
}  // namespace tarn::entry
