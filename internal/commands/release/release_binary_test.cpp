// The built program's release commands: what only a process shows (its memory while a
// large asset goes out, its exit status and its standard error).
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/fs/fs.hpp"
#include "testsupport/fake_server.hpp"
#include "testsupport/program.hpp"
#include "testsupport/spawn.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::release {
namespace {

namespace stdfs = std::filesystem;

// An asset endpoint that counts the bytes of each file part as they arrive, keeping none (the
// fake service keeps each body whole, and this one is a gibibyte).
class AssetService {
 public:
  AssetService()
      : server_([this](httplib::Server& s) {
          s.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& content) {
            std::string part, file;
            uint64_t bytes = 0;
            content(
                [&](const httplib::MultipartFormData& header) {
                  part = header.name;
                  file = header.filename;
                  return true;
                },
                [&](const char*, size_t n) {
                  bytes += n;
                  return true;
                });
            {
              std::lock_guard lock(mu_);
              uploads_.push_back({req.target, part, file, bytes});
            }
            res.set_content(R"({"id":1001,"name":")" + file + R"(","size":)" + std::to_string(bytes) + "}",
                            "application/json");
          });
        }) {}

  struct Upload {
    std::string target, part, file;
    uint64_t bytes = 0;
  };
  std::vector<Upload> uploads() {
    std::lock_guard lock(mu_);
    return uploads_;
  }
  std::string baseURL() const { return server_.baseURL(); }

 private:
  std::mutex mu_;
  std::vector<Upload> uploads_;
  testsupport::FakeServer server_;
};

class ReleaseBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)platform::fs::setEnv("TARNHOLD_TOKEN", "tok");
    (void)platform::fs::setEnv("TARNHOLD_BASE_URL", api_.baseURL());
  }

  // A file of that size with no data written (sparse where the file system allows).
  std::string sparseFile(const std::string& name, uintmax_t size) {
    const stdfs::path path = home_.dir() / "dist" / name;
    stdfs::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary); }
    stdfs::resize_file(path, size);
    return path.string();
  }

  int runTarn(const std::vector<std::string>& args, std::string& out, std::string& err) {
    auto ran = testsupport::runTarn(args);
    out = std::move(ran.out);
    err = std::move(ran.err);
    return ran.status;
  }

#ifndef _WIN32
  // The built tarn uploading the file; its own peak resident set from wait4.
  testsupport::Measured uploadMeasured(const std::string& file) {
    return testsupport::runMeasured(TARN_BINARY, {"release", "upload", "42", "-R", "o/r", "--file", file},
                                    {.streams = {{1, "/dev/null"}}});
  }
#endif

  testsupport::TempHome home_;
  testsupport::NoTarnholdEnv env_;
  AssetService api_;
};

TEST_F(ReleaseBinary, UploadsALargeAssetWholeInFlatMemory) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and wait4";
#else
  constexpr uintmax_t mib = 1 << 20;
  const testsupport::Measured small = uploadMeasured(sparseFile("small.bin", mib));
  const testsupport::Measured large = uploadMeasured(sparseFile("app.tar.gz", 1024 * mib));
  ASSERT_EQ(small.status, 0);
  ASSERT_EQ(large.status, 0);
  auto uploads = api_.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].bytes, mib);
  EXPECT_EQ(uploads[1].target, "/repos/o/r/releases/42/assets?name=app.tar.gz");
  EXPECT_EQ(uploads[1].part, "attachment");
  EXPECT_EQ(uploads[1].file, "app.tar.gz");
  EXPECT_EQ(uploads[1].bytes, 1024 * mib);
  // An asset read into memory would add its 1 GiB to the peak of the small run.
  EXPECT_LT(large.peakKiB - small.peakKiB, 96 * 1024)
      << "peak resident set: " << small.peakKiB << " KiB for 1 MiB, " << large.peakKiB << " KiB for 1 GiB";
#endif
}

TEST_F(ReleaseBinary, FailuresExitWithStatusOne) {
  std::string out, err;
  EXPECT_EQ(runTarn({"release", "upload", "42", "-R", "o/r", "--file", (home_.dir() / "none.bin").string()}, out,
                    err),
            1);
  EXPECT_THAT(err, ::testing::StartsWith("Error: "));
  EXPECT_THAT(err, ::testing::HasSubstr("none.bin"));
  EXPECT_TRUE(api_.uploads().empty());

  EXPECT_EQ(runTarn({"release", "delete", "42", "-R", "o/r"}, out, err), 1);
  EXPECT_EQ(err, "Error: release deletion requires --yes\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(runTarn({"release", "delete", "42", "-R", "o/r", "--json-errors"}, out, err), 1);
  EXPECT_EQ(err,
            "{\n  \"error\": \"release deletion requires --yes\",\n  \"kind\": \"validation\",\n"
            "  \"command\": \"release delete\",\n"
            "  \"hint\": \"Pass --yes to confirm this destructive operation.\"\n}\n");
}

}  // namespace
}  // namespace tarn::commands::release
