// The project commands as users meet them: the built program, its exit status and what lands
// on which stream.
#include <gtest/gtest.h>

#include "testsupport/program.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::project {
namespace {

using testsupport::Outcome;

class ProjectBinary : public ::testing::Test {
 protected:
  Outcome tarn(const std::vector<std::string>& args) { return testsupport::runTarn(args); }

  testsupport::TempHome home_;
  testsupport::NoTarnholdEnv env_;  // no login and no token: nothing here may need one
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
