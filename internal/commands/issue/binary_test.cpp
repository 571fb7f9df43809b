// The issue commands as users meet them: the built program against a loopback service,
// for exit statuses and what lands on which stream.
#include <stdlib.h>

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/process/process.hpp"
#include "testsupport/fake_server.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::issue {
namespace {

using ::testing::StartsWith;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class IssueBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<testsupport::FakeServer>([](httplib::Server& s) {
      testsupport::routeAll(s, [](const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.method + " " + req.path;
        if (key == "GET /repos/acme/tools/issues") {
          res.set_content(R"([{"number":5,"title":"Crash","state":"open","user":{"login":"ann"}}])",
                          "application/json");
        } else if (key == "POST /repos/acme/tools/issues/3/comments/9/reactions") {
          res.set_content(R"({"id":77,"content":"heart"})", "application/json");
        } else {
          res.status = 404;
          res.set_content(R"({"message":"Not Found"})", "application/json");
        }
      });
    });
    ::setenv("TARNHOLD_BASE_URL", server_->baseURL().c_str(), 1);
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    ::setenv("TARNHOLD_REPO", "acme/tools", 1);
    ::unsetenv("TARNHOLD_LOGIN");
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
  std::unique_ptr<testsupport::FakeServer> server_;
};

TEST_F(IssueBinary, ListPrintsToStandardOutputAndExitsZero) {
  const Outcome o = tarn({"issue", "list", "--json-compact"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, R"([{"number":5,"title":"Crash","state":"open","user":{"login":"ann"}}])" "\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(IssueBinary, ServiceErrorGoesToStandardErrorWithStatusOne) {
  const Outcome o = tarn({"issue", "view", "4"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Error: Not Found (status 404)\n");
}

TEST_F(IssueBinary, PreviewRunsWithoutAToken) {
  ::unsetenv("TARNHOLD_TOKEN");
  const Outcome o = tarn({"issue", "close", "7", "--dry-run"});
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.out, StartsWith("DRY RUN  COMMAND"));
  EXPECT_EQ(o.err, "");
  const Outcome view = tarn({"issue", "view", "7"});
  EXPECT_EQ(view.status, 1);
  EXPECT_THAT(view.err, StartsWith("Error: missing Tarnhold token\nRun `tarn auth login add"));
}

TEST_F(IssueBinary, ReactionCreatePrintsIndentedJSONWhateverTheFormat) {
  const Outcome o = tarn({"issue", "reactions", "create", "3", "9", "--content", "heart", "-o", "table"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "{\n  \"id\": 77,\n  \"content\": \"heart\"\n}\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(IssueBinary, CommentDeleteWithoutYesPrintsTheHintedErrorObject) {
  const Outcome o = tarn({"issue", "comments", "delete", "3", "9", "--json-errors"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, R"({
  "error": "comment deletion requires --yes",
  "kind": "validation",
  "command": "issue comments delete",
  "hint": "Pass --yes to confirm this destructive operation."
}
)");
}

}  // namespace
}  // namespace tarn::commands::issue
