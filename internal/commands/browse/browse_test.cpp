/*
 * Runs `browse` in-process against a fake service, with an opener that records addresses instead
 * of starting a browser. The set-up registers the answers and logs in, and `run` builds a new
 * factory and command tree for each call and returns the error text. Tests read opened_ for what
 * would have been opened and set openerError_ to make the opener fail.
 */
#include "internal/commands/browse/browse.hpp"

#include <gtest/gtest.h>

#include "internal/client/client.hpp"
#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::browse {
namespace {

using Args = std::vector<std::string>;

// The group's set-up, with a tree of its own: browse takes its factory as given.
class BrowseTest : public testfixture::GroupTest<> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    // The closing slash matters: the releases cases show that it is not doubled, while the plain
    // repository page keeps it.
    api_.answer("GET /api/v1/repos/acme/tools", 200, R"({"name":"tools","html_url":"https://web.example/acme/tools/"})");
    api_.answer("GET /api/v1/repos/acme/tools/issues/3", 200, R"({"number":3,"html_url":"https://web.example/i/3"})");
    api_.answer("GET /api/v1/repos/acme/tools/pulls/4", 200, R"({"number":4,"html_url":"https://web.example/p/4"})");
    api_.answer("GET /api/v1/repos/acme/tools/releases/9", 200, R"({"id":9,"html_url":"https://web.example/r/9"})");
    // Has no html_url, for the test of pages without an address.
    api_.answer("GET /api/v1/repos/acme/bare", 200, R"({"name":"bare"})");
    login();
  }

  std::string run(Args args) {
    auto factory = std::make_shared<cmdutil::Factory>();
    factory->NewClient = client::New;
    // Records the address before it fails, so a test can still see what a failing opener was
    // given.
    factory->BrowserOpener = [this](const std::string& url) -> platform::Result<> {
      opened_.push_back(url);
      if (!openerError_.empty()) return platform::fail(openerError_);
      return {};
    };
    // Used when the command line names no repository, so most runs can leave it out.
    factory->CurrentRepository = []() -> platform::Result<flags::RepoRef> { return flags::RepoRef{"acme", "tools"}; };
    auto root = testfixture::testRoot();
    root->add(CommandWithFactory(factory));
    args.insert(args.begin(), "browse");
    // Cleared on each call, so opened_ describes the latest run only. openerError_ is not cleared
    // and stays until a test changes it.
    opened_.clear();
    return CommandTest::run(*root, args);
  }

  Args opened_;
  std::string openerError_;
};

TEST_F(BrowseTest, PrintsOrGivesThePageAsJSON) {
  struct Case {
    Args args;
    std::string out;
  };
  // The argument and -R may both be given when they name the same repository. The number `+9` is
  // read as 9, and --jq prints the string `pull` without quotes.
  const std::vector<Case> cases = {
      {{"--print"}, "https://web.example/acme/tools/\n"},
      {{"acme/tools", "--print", "-R", "acme/tools"}, "https://web.example/acme/tools/\n"},
      {{"--releases", "--print"}, "https://web.example/acme/tools/releases\n"},
      {{"--issue", "3", "--print"}, "https://web.example/i/3\n"},
      {{"--json-compact"}, R"({"url":"https://web.example/acme/tools/","kind":"repository","repo":"acme/tools"})" "\n"},
      {{"--releases", "--json-compact", "--print"},
       R"({"url":"https://web.example/acme/tools/releases","kind":"releases","repo":"acme/tools"})" "\n"},
      {{"--pull", "4", "--json", "--jq", ".kind"}, "pull\n"},
      {{"--release", "+9", "-o", "json-compact"}, R"({"url":"https://web.example/r/9","kind":"release","repo":"acme/tools"})" "\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.args), "") << c.args[0];
    EXPECT_EQ(out_.str(), c.out) << c.args[0];
    EXPECT_EQ(err_.str(), "") << c.args[0];
    // Printing and JSON must not open the page as well.
    EXPECT_TRUE(opened_.empty()) << c.args[0];
  }
}

TEST_F(BrowseTest, OpensThroughTheFactoryWithTheNoticeOnStandardError) {
  ASSERT_EQ(run({"--issue", "3"}), "");
  EXPECT_EQ(opened_, (Args{"https://web.example/i/3"}));
  EXPECT_EQ(out_.str(), "");
  // The notice goes to standard error, so standard output stays empty for scripts.
  EXPECT_EQ(err_.str(), "Opening https://web.example/i/3 in your browser.\n");

  openerError_ = "open browser: exit status 3";
  // The opener's error comes back unchanged, and the address below shows that it was really
  // called.
  EXPECT_EQ(run({}), "open browser: exit status 3");
  EXPECT_EQ(opened_, (Args{"https://web.example/acme/tools/"}));
}

TEST_F(BrowseTest, OpensOnlyWebPagesAndShowsTheirControls) {
  api_.answer("GET /api/v1/repos/acme/tools/issues/6", 200, R"({"number":6,"html_url":"file:///etc/shadow"})");
  EXPECT_EQ(run({"--issue", "6"}), "refusing to open \"file:///etc/shadow\": only http and https URLs are opened");
  EXPECT_TRUE(opened_.empty());
  // The refusal comes before the notice, so nothing claims that a page is being opened.
  EXPECT_EQ(err_.str(), "");
  ASSERT_EQ(run({"--issue", "6", "--print"}), "");  // printing is no opening
  EXPECT_EQ(out_.str(), "file:///etc/shadow\n");

  api_.answer("GET /api/v1/repos/acme/tools/issues/7", 200,
              R"({"number":7,"html_url":"https://web.example/i/\u202egpj.exe"})");
  ASSERT_EQ(run({"--issue", "7"}), "");
  EXPECT_EQ(opened_, (Args{"https://web.example/i/\xe2\x80\xaegpj.exe"}));
  EXPECT_EQ(err_.str(), "Opening https://web.example/i/\\u202egpj.exe in your browser.\n");
}

TEST_F(BrowseTest, RefusesBadFlagsBeforeAnyClient) {
  writeConfig("");  // no token: a client would fail with "missing Tarnhold token"
  struct Case {
    Args args;
    std::string error;
  };
  // The second case gives --pull first and still hears about --issue, as the checks have their own
  // order. The last case has valid flags and gets as far as the missing token, which shows that
  // the others stopped earlier.
  const std::vector<Case> cases = {
      {{"--issue", "0"}, "--issue must be a positive number"},
      {{"--pull", "-2", "--issue", "0"}, "--issue must be a positive number"},
      {{"--pull", "-2"}, "--pull must be a positive number"},
      {{"--release", "0"}, "--release must be a positive number"},
      {{"--issue", "3", "--pull", "4"}, "specify only one of --issue, --pull, --release, or --releases"},
      {{"--release", "1", "--releases"}, "specify only one of --issue, --pull, --release, or --releases"},
      {{"acme/tools", "-R", "acme/web"}, "repository \"acme/tools\" conflicts with repo \"acme/web\""},
      {{"--print"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.error) << c.args[0];
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(BrowseTest, ServiceErrorsAndPagesWithoutAnAddress) {
  EXPECT_EQ(run({"acme/bare", "--print"}), "repository response has no html_url");
  // No answer is set for issue 5, so the fake replies 404 and the client's error text comes
  // through.
  EXPECT_EQ(run({"--issue", "5", "--print"}), "tarnhold: 404 Not Found: Not Found");
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace tarn::commands::browse
