/*
 * Runs the artifact commands in-process against a fake service and checks their output, error
 * texts and requests. `tarn` returns the error text, empty on success, while out_ and err_ hold
 * what the latest run printed. Answers are set per method and path before the commands run, and
 * the fake records the requests in order, so a test can look at the exact target sent.
 */
#include "internal/commands/artifact/artifact.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/flags/repo.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::artifact {
namespace {

using ::testing::HasSubstr;
namespace stdfs = std::filesystem;

class ArtifactTest : public testfixture::GroupTest<&Command> {
 protected:
  // An override replaces the base set-up, so that has to be called here. The fixed repository lets
  // the tests leave out -R, which is why the answers lie under acme/app.
  void SetUp() override {
    GroupTest::SetUp();
    detectRepository([]() -> platform::Result<flags::RepoRef> { return flags::RepoRef{"acme", "app"}; });
  }
  // Binary mode keeps line endings as they are. A file that cannot be opened reads as "", so
  // existence needs a check of its own.
  static std::string fileText(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ArtifactTest, ChecksComeAfterTheClientAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    bool withLogin;
    std::string error;
  };
  // Without a login the error shows which check runs first: `list x` fails on its argument, `view`
  // without an id on the token.
  const Case cases[] = {
      {{"artifact", "delete", "5"}, false, "missing Tarnhold token"},
      {{"artifact", "view"}, false, "missing Tarnhold token"},
      {{"artifact", "list", "x"}, false, "unexpected argument \"x\"; use -R/--repo to select a repository"},
      {{"artifact", "view"}, true, "artifact id is required"},
      {{"artifact", "view", ""}, true, "artifact id is required"},
      {{"artifact", "delete"}, true, "artifact id is required"},
      {{"artifact", "delete", "5"}, true, "artifact deletion requires --yes"},
      {{"artifact", "download"}, true, "artifact id is required"},
      {{"artifact", "download", "5", "--output-file", ""}, true, "output file path is required"},
  };
  for (const auto& c : cases) {
    writeConfig(c.withLogin ? api_.configJSON() : "{}");
    EXPECT_EQ(tarn(c.args), c.error) << testing::PrintToString(c.args);
  }
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(ArtifactTest, ListViewAndDelete) {
  login();
  // The second artifact has no size or expiry. The table shows them as 0 and false, while the JSON
  // output leaves them out as the service did.
  api_.answer("GET /api/v1/repos/acme/app/actions/artifacts", 200,
              R"({"total_count":9,"artifacts":[{"id":4,"name":"logs","size_in_bytes":5000000000,"expired":true},{"id":5,"name":"bin"}]})");
  // The answered id 4 differs from the requested `abc`, so the table is seen to come from the
  // response and the path from the argument.
  api_.answer("GET /api/v1/repos/acme/app/actions/artifacts/abc", 200, R"({"id":4,"name":"logs"})");
  api_.answer("GET /api/v1/repos/acme/app/actions/artifacts/a/b", 200, R"({"id":6})");
  api_.answer("DELETE /api/v1/repos/acme/app/actions/artifacts/5", 204, "");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // `view` ignores the extra argument `more`, whereas `list` refuses any.
  const Case cases[] = {
      {{"artifact", "list", "--name", " logs"}, "ID  NAME  SIZE        EXPIRED\n4   logs  5000000000  true\n5   bin   0           false\n"},
      {{"artifact", "list", "--json-compact"},
       R"({"total_count":9,"artifacts":[{"id":4,"name":"logs","size_in_bytes":5000000000,"expired":true},{"id":5,"name":"bin"}]})" "\n"},
      {{"artifact", "view", "abc", "more"}, "ID  NAME  SIZE  EXPIRED\n4   logs  0     false\n"},
      {{"artifact", "view", "a/b", "--json-compact"}, R"({"id":6})" "\n"},
      {{"artifact", "delete", "5", "--yes"}, "Deleted artifact 5\n"},
      {{"artifact", "delete", "5", "-y", "--json-compact"}, R"({"artifact_id":"5"})" "\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tarn(c.args), "") << testing::PrintToString(c.args);
    EXPECT_EQ(out_.str(), c.out) << testing::PrintToString(c.args);
  }
  auto seen = api_.requests();
  // Six cases make six requests: a total_count of 9 over two artifacts does not make the list ask
  // for another page.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].target, "/api/v1/repos/acme/app/actions/artifacts?name=+logs&page=1&per_page=30");
  // The slash in the id is escaped, so `a/b` stays one path segment; the answer above is keyed by
  // the decoded path.
  EXPECT_EQ(seen[3].target, "/api/v1/repos/acme/app/actions/artifacts/a%2Fb");
}

TEST_F(ArtifactTest, DownloadsStreamToTheDestination) {
  login();
  std::string zip("PK\x03\x04", 4);
  // Since 7 is odd, the bytes run through all 256 values, NUL and line ends included, so a copy
  // that treats the data as text would show.
  for (int i = 0; i < 300000; ++i) zip.push_back(static_cast<char>(i * 7));
  api_.answer("GET /api/v1/repos/acme/app/actions/artifacts/4/zip", 200, zip);
  api_.answer("GET /api/v1/repos/acme/app/actions/artifacts/4/zip/raw", 200, "raw bytes");
  api_.answer("GET /api/v1/repos/acme/app/actions/artifacts/9/zip", 404, R"({"message":"artifact not found"})");

  ASSERT_EQ(tarn({"artifact", "download", "4"}), "");
  // Compared inside EXPECT_TRUE, so a failure does not print 300004 bytes twice.
  EXPECT_TRUE(out_.str() == zip);
  EXPECT_EQ(err_.str(), "");

  // The old file is far longer than the nine bytes that replace it, so leftovers at its end would
  // be noticed.
  const stdfs::path file = dir_ / "a.zip";
  { std::ofstream(file, std::ios::binary) << std::string(400000, 'x'); }
  ASSERT_EQ(tarn({"artifact", "download", "4", "--raw", "--output-file", file.string()}), "");
  EXPECT_EQ(fileText(file), "raw bytes");
  EXPECT_EQ(out_.str(), "");

  const stdfs::path missing = dir_ / "missing.zip";
  EXPECT_THAT(tarn({"artifact", "download", "9", "--output-file", missing.string()}), HasSubstr("artifact not found"));
  // The destination is opened before the service answers, so the failed download leaves an empty
  // file.
  ASSERT_TRUE(stdfs::exists(missing));
  EXPECT_EQ(stdfs::file_size(missing), 0u);

  const stdfs::path never = dir_ / "never.zip";
  EXPECT_EQ(tarn({"artifact", "download", "--output-file", never.string()}), "artifact id is required");
  // The missing id is found before the destination is opened, so no file appears.
  EXPECT_FALSE(stdfs::exists(never));

  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(tarn({"artifact", "download", "4"}, &broken), "write standard output: output stream failed");
#ifndef _WIN32  // no device refuses writes on Windows; the broken stream above stands for it
  EXPECT_EQ(tarn({"artifact", "download", "4", "--output-file", "/dev/full"}),
            "write /dev/full: No space left on device");
#endif
}

TEST_F(ArtifactTest, ADownloadCutPartWayKeepsWhatCameAndFails) {
  // The answer promises 100000 bytes and the connection ends after 4096.
  api_.otherwise({.body = std::string(100000, 'z'), .cutAfter = 4096});
  login();
  const stdfs::path file = dir_ / "cut.zip";
  // Only the failure is checked, not its wording. The file is closed and not removed, so it keeps
  // the 4096 bytes that arrived.
  EXPECT_NE(tarn({"artifact", "download", "4", "--output-file", file.string()}), "");
  EXPECT_EQ(fileText(file), std::string(4096, 'z'));
}

}  // namespace
}  // namespace tarn::commands::artifact
