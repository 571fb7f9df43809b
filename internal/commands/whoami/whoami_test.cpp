/*
 * Runs whoami against a fake service in two ways: run() gives the plain error text, and report()
 * builds its own root and renders the failure as text or JSON. Each test writes the config first,
 * since the token comes from it.
 */
#include "internal/commands/whoami/whoami.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "internal/output/output.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::whoami {
namespace {

class WhoamiTest : public testfixture::GroupTest<&Command> {
 protected:
  std::string run(std::vector<std::string> args) {
    args.insert(args.begin(), "whoami");
    return tarn(std::move(args));
  }
  // The error as the entry prints it.
  std::string report(bool json) {
    auto root = testfixture::testRoot();
    root->add(Command());
    // The fixture's streams are used so that a test can also check that a failure left out_ empty.
    root->out = &out_;
    root->err = &err_;
    auto ran = platform::cli::Run(*root, {"tarn", "whoami"}, {});
    std::ostringstream text;
    if (!ran) (void)output::RenderCommandError(text, ran.error(), json, "whoami");
    return text.str();
  }
};

TEST_F(WhoamiTest, ShowsTheAccountOfTheToken) {
  writeConfig(api_.configJSON());
  // The empty email and false site_admin are left out of the JSON, while the table keeps a blank
  // EMAIL cell.
  api_.answer("GET /api/v1/user", 200,
              R"({"id":7,"login":"octo","name":"Octo Cat","email":"","site_admin":false,"followers":3})");
  ASSERT_EQ(run({}), "");
  EXPECT_EQ(out_.str(), "LOGIN  NAME      EMAIL\nocto   Octo Cat  \n");
  ASSERT_EQ(run({"--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"id":7,"login":"octo","name":"Octo Cat","followers":3})" "\n");
  // One request for each run: the account is not kept between them.
  ASSERT_EQ(api_.requests().size(), 2u);
  EXPECT_EQ(api_.requests()[0].method, "GET");
  EXPECT_EQ(api_.requests()[0].target, "/api/v1/user");
}

TEST_F(WhoamiTest, FailuresAreReportedByTheEntry) {
  writeConfig(api_.configJSON());
  // The header's request id must turn up in both forms of the report.
  api_.answer("GET /api/v1/user", 401, R"({"message":"Bad credentials"})", {{"X-Request-ID", "req-1"}});
  EXPECT_EQ(report(false), "Error: Bad credentials (status 401, request req-1)\n");
  EXPECT_EQ(report(true),
            "{\n  \"error\": \"Bad credentials\",\n  \"kind\": \"api\",\n  \"status\": 401,\n"
            "  \"request_id\": \"req-1\",\n  \"command\": \"whoami\"\n}\n");
  EXPECT_EQ(out_.str(), "");

  // An empty file loads as an empty config, so the run stops for want of a token.
  writeConfig("");
  EXPECT_EQ(run({}), "missing Tarnhold token");
}

}  // namespace
}  // namespace tarn::commands::whoami
