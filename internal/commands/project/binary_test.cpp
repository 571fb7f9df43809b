// The project commands as users meet them: the built program, its exit status and what lands
// on which stream.
#include <sstream>

#include <gtest/gtest.h>

#include "platform/fs/fs.hpp"
#include "platform/process/process.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::project {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class ProjectBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    // No login and no token: nothing here may need one.
    for (const char* name : {"TARNHOLD_TOKEN", "TARNHOLD_LOGIN", "TARNHOLD_BASE_URL", "TARNHOLD_REPO"}) {
      ASSERT_TRUE(platform::fs::unsetEnv(name));
    }
  }

  Outcome tarn(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    auto ran = platform::process::run(TARN_BINARY, args, out, err);
    int status = 0;
    if (!ran) {
      const std::string text = ran.error().message();
      status = text.starts_with("exit status ") ? std::stoi(text.substr(12)) : -1;
    }
    return {status, out.str(), err.str()};
  }

  testsupport::TempHome home_;
  testsupport::EnvGuard token_{"TARNHOLD_TOKEN"}, login_{"TARNHOLD_LOGIN"}, base_{"TARNHOLD_BASE_URL"},
      repo_{"TARNHOLD_REPO"};
};

TEST_F(ProjectBinary, DeletePreviewNeedsNoToken) {
  const Outcome o = tarn({"project", "delete", "-R", "acme/tools", "5", "--dry-run"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "DRY RUN  COMMAND         METHOD  PATH\n"
            "true     project delete  DELETE  /repos/acme/tools/projects/5\n");
  EXPECT_EQ(o.err, "");
}

// The confirmation message names --yes without "requires --yes", so the object has no hint.
TEST_F(ProjectBinary, DeleteWithoutYesFailsWithoutAHint) {
  const Outcome o = tarn({"project", "column", "delete", "-R", "acme/tools", "5", "7", "--json-errors"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, R"({
  "error": "--yes is required to delete a column",
  "kind": "validation",
  "command": "project column delete"
}
)");
}

}  // namespace
}  // namespace tarn::commands::project
