// The built program: what only a process shows (its exit status, that standard error stays
// empty, the bytes that reach a pipe).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/program.hpp"

namespace tarn::commands::actions {
namespace {

using ::testing::HasSubstr;

class BuiltProgram : public testfixture::GroupTest<> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    login();
  }
  testsupport::Outcome tarn(const std::vector<std::string>& args) { return testsupport::runTarn(args); }
};

TEST_F(BuiltProgram, LogsReachAPipeByteForByte) {
  std::string log;
  for (int i = 0; i < 70000; ++i) log += "step " + std::to_string(i) + "\t\x01\xff\r\n";
  api_.answer("GET /api/v1/repos/acme/app/actions/jobs/42/logs", 200, log);
  auto r = tarn({"run", "logs", "42", "-R", "acme/app"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == log) << r.out.size() << " bytes of " << log.size();
  EXPECT_EQ(r.err, "");
}

TEST_F(BuiltProgram, DeleteWithoutYesFailsOnce) {
  auto plain = tarn({"artifact", "delete", "5", "-R", "acme/app"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(std::count(plain.err.begin(), plain.err.end(), '\n'), 1) << plain.err;
  EXPECT_THAT(plain.err, HasSubstr("artifact deletion requires --yes"));

  auto json = tarn({"artifact", "delete", "5", "-R", "acme/app", "--json-errors"});
  EXPECT_EQ(json.status, 1);
  EXPECT_THAT(json.err, HasSubstr("\"artifact deletion requires --yes\""));
  EXPECT_THAT(json.err, HasSubstr("\"hint\""));
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(BuiltProgram, PagesStatusPrintsJSONUnderTable) {
  api_.answer("GET /api/v1/repos/acme/app/pages/deployments/15", 200, R"({"status":"succeed"})");
  auto r = tarn({"pages", "status", "15", "--output", "table", "-R", "acme/app"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"status\": \"succeed\"\n}\n");
  EXPECT_EQ(r.err, "");
}

// Each start of the sanitised program costs seconds: a group without an action of its own
// and the one whose action the root removes.
TEST_F(BuiltProgram, BareGroupsPrintTheirHelp) {
  const std::pair<const char*, const char*> groups[] = {
      {"run", "tarn run <command> [flags]"},
      {"artifact", "Work with action artifacts"},  // its list action is not run
  };
  for (const auto& [group, usage] : groups) {
    auto r = tarn({group, "-R", "acme/app"});
    EXPECT_EQ(r.status, 0) << group << ": " << r.err;
    EXPECT_THAT(r.out, HasSubstr(usage)) << group;
  }
  EXPECT_TRUE(api_.requests().empty());
}

}  // namespace
}  // namespace tarn::commands::actions
