/*
 * Drives the issue attachment commands in process against canned replies, checking the exit
 * status, both output streams, the requests sent and the files left on disk. The fixture registers
 * the replies and creates one small binary file to upload. Several tests remove the token: if a
 * command then reports some other error, or prints a preview, it got that far without logging in.
 * The rest cover what is sent on upload, what is rendered, and how downloads treat new, existing
 * and failed destinations.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fmt/format.h>

#include "internal/commands/issue/issue_test_fixture.hpp"
#include "platform/json/writer.hpp"

namespace tarn::commands::issue {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Answer;
using Words = std::vector<std::string>;

// The reply to both uploads and deletes. It is written as compact JSON so that --json-compact
// output can be compared with it directly.
const std::string remaining = R"([{"id":7,"uuid":"u-7","name":"log.txt","size":12}])";

// Opened in binary mode so that Windows does not translate the newline inside the test data.
std::string slurp(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Issue 4 has two attachments, issue 5 has no attachments field, and comment 31 has one attachment
// without a size. Those gaps let the tests check the empty list and the size of 0.
class AttachmentsTest : public testing::IssueCommandTest {
 protected:
  void SetUp() override {
    IssueCommandTest::SetUp();
    dir_ = home_.dir();
    stdfs::create_directories(dir_ / "docs");
    // The length is given because the literal holds a NUL: four letters, the NUL and one more byte
    // make 6. Without it the string would end after "%PDF".
    std::ofstream(dir_ / "docs" / "report.pdf", std::ios::binary) << std::string("%PDF\0\x01", 6);
    reply("GET /repos/acme/tools/issues/4", R"({"number":4,"attachments":[{"id":7,"uuid":"u-7","name":"log.txt","size":12},)"
                                            R"({"id":8,"uuid":"u-8","name":"a.png","size":3000}]})");
    reply("GET /repos/acme/tools/issues/comments/31", R"({"id":31,"attachments":[{"id":2,"uuid":"u-2","name":"c.txt"}]})");
    reply("GET /repos/acme/tools/issues/5", R"({"number":5})");
    // Of the deletions, only attachment 9 has a reply, so a test that deletes for real has to use
    // that ID.
    for (const char* path : {"/repos/acme/tools/issues/4/attachments", "/repos/acme/tools/issues/comments/31/attachments"}) {
      reply(std::string("POST ") + path, remaining);
      reply(std::string("DELETE ") + path + "/9", remaining);
    }
    // 13 bytes with a NUL and a newline inside, to show that a download is passed on unchanged.
    reply("GET /attachments/u-7", Answer{200, std::string("bytes\0of\nfile", 13)});
  }

  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  stdfs::path dir_;
};

// With no token, every local mistake must be reported as itself. The last case makes no mistake
// and so gets as far as "missing Tarnhold token", which shows that the login comes after all the
// other checks.
TEST_F(AttachmentsTest, TargetAndFileChecksComeBeforeAnyLogin) {
  ::unsetenv("TARNHOLD_TOKEN");
  // One text covers both too few and too many arguments.
  const std::string expected2 = "expected 2 arguments: issue number or comment ID, followed by attachment ID for deletion";
  struct Case {
    Words words;
    std::string err;
  } cases[] = {
      {{"attachments", "list"}, "expected 1 arguments: issue number or comment ID, followed by attachment ID for deletion"},
      {{"attachments", "list", "x"}, "positive issue number or comment ID is required"},
      {{"attachments", "delete", "4"}, expected2},
      {{"attachments", "delete", "4", "7", "8"}, expected2},
      {{"attachments", "delete", "4", "0", "--yes"}, "positive attachment ID is required"},
      {{"attachments", "delete", "4", "7"}, "--yes is required to delete an attachment"},
      {{"comments", "attachments", "delete", "31", "7"}, "--yes is required to delete an attachment"},
      {{"attachments", "upload", "4"}, "--file must select a local file"},
      {{"attachments", "upload", "4", "--file", "-"}, "--file must select a local file"},
      {{"attachments", "upload", "4", "--file", "  "}, "--file must select a local file"},
      {{"attachments", "upload", "4", "--file", " - "}, "open  - : "},  // a file name, not standard input
      {{"attachments", "upload", "4", "--file", file("docs")}, "--file must be a regular file"},
      {{"attachments", "upload", "4", "--file", file("missing.bin")}, "open " + file("missing.bin") + ": "},
      {{"attachments", "upload", "4", "--file", file("docs/report.pdf")}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Words words = {"issue"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run(words), 1);
    // Compared as a prefix because the system's own reason follows "open <path>: " and differs
    // between platforms.
    EXPECT_THAT(err(), StartsWith("Error: " + c.err));
  }
  // The deletion text has no "requires --yes", so no confirmation hint.
  EXPECT_EQ(run({"issue", "attachments", "delete", "4", "7", "--json-errors"}), 1);
  EXPECT_EQ(err(), "{\n  \"error\": \"--yes is required to delete an attachment\",\n  \"kind\": \"validation\",\n"
                   "  \"command\": \"issue attachments delete\"\n}\n");
  EXPECT_TRUE(seen().empty());
}

#ifndef _WIN32
// A FIFO that no one writes is refused at once, not waited on (Windows has no FIFO files).
TEST_F(AttachmentsTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Should the open wait, a writer comes after 3 s, so that the test fails rather than hangs.
  std::atomic<bool> done{false};
  const auto started = std::chrono::steady_clock::now();
  std::thread writer([&] {
    while (!done && std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, so this
    // thread cannot hang when the command has already given up.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  EXPECT_EQ(run({"issue", "attachments", "upload", "4", "--file", fifo}), 1);
  // Taken before the join, so the time the helper thread needs to stop is not counted.
  const auto took = std::chrono::steady_clock::now() - started;
  // Ends the helper's loop at its next 10 ms poll; without it the join would wait out the 3 s.
  done = true;
  writer.join();
  EXPECT_EQ(err(), "Error: --file must be a regular file\n");
  // A command that waited for the writer would need about 3 s, so a limit of 2 s tells the two
  // apart and still leaves room for a slow machine.
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_TRUE(seen().empty());
}
#endif

// The deletions pass without --yes, and one upload names a file that does not exist. Both work
// because the preview returns before the confirmation or the file matters.
TEST_F(AttachmentsTest, PreviewsNeedNoLoginAndOpenNoFile) {
  ::unsetenv("TARNHOLD_TOKEN");
  struct Case {
    Words words;
    std::string json;
  } cases[] = {
      {{"attachments", "delete", "4", "7", "--dry-run"},
       R"({"dry_run":true,"command":"issue attachments delete","method":"DELETE",)"
       R"("path":"/repos/acme/tools/issues/4/attachments/7","repo":{"owner":"acme","name":"tools","full_name":"acme/tools"}})"},
      {{"comments", "attachments", "delete", "31", "2", "--dry-run"},
       R"({"dry_run":true,"command":"issue comments attachments delete","method":"DELETE",)"
       R"("path":"/repos/acme/tools/issues/comments/31/attachments/2","repo":{"owner":"acme","name":"tools","full_name":"acme/tools"}})"},
      {{"attachments", "upload", "4", "--file", "no/such file.bin", "--dry-run"},
       R"({"dry_run":true,"command":"issue attachments upload","method":"POST",)"
       R"("path":"/repos/acme/tools/issues/4/attachments","body":{"attachment":{"file":"no/such file.bin"}},)"
       R"("repo":{"owner":"acme","name":"tools","full_name":"acme/tools"}})"},
      {{"attachments", "upload", "4", "--file", " - ", "--dry-run"},
       R"({"dry_run":true,"command":"issue attachments upload","method":"POST",)"
       R"("path":"/repos/acme/tools/issues/4/attachments","body":{"attachment":{"file":" - "}},)"
       R"("repo":{"owner":"acme","name":"tools","full_name":"acme/tools"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Words words = {"issue"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // Compact output puts the whole preview on one line, so it can be compared as a single string.
    words.push_back("--json-compact");
    EXPECT_EQ(run(words), 0) << err();
    EXPECT_EQ(out(), c.json + "\n");
  }
  EXPECT_EQ(clientsBuilt_, 0);
  EXPECT_TRUE(seen().empty());
}

// Runs the same upload for an issue and for a comment; only the path of the request may differ.
TEST_F(AttachmentsTest, UploadSendsOnePartNamedByTheBaseName) {
  for (const auto& [words, path] : std::vector<std::pair<Words, std::string>>{
           {{"issue", "attachments", "upload", "4"}, "/repos/acme/tools/issues/4/attachments"},
           {{"issue", "comments", "attachments", "upload", "31"}, "/repos/acme/tools/issues/comments/31/attachments"}}) {
    SCOPED_TRACE(path);
    Words all = words;
    all.insert(all.end(), {"--file", file("docs/report.pdf")});
    ASSERT_EQ(run(all), 0) << err();
    // This row comes from the canned reply and not from report.pdf: the command prints what the
    // service returns.
    EXPECT_EQ(out(), "ID  UUID  NAME     SIZE\n7   u-7   log.txt  12\n");
    // The record of requests starts afresh with each run, so the second round also sees exactly
    // one.
    ASSERT_EQ(seen().size(), 1u);
    const auto sent = seen()[0];
    EXPECT_EQ(sent.line(), "POST " + path);
    EXPECT_THAT(sent.contentType, StartsWith("multipart/form-data; boundary="));
    // Comparing the whole vector rules out extra parts. The six bytes must arrive with their NUL,
    // and the type is the generic one even for a .pdf name.
    EXPECT_EQ(sent.parts, (std::vector<testsupport::Part>{
                              {"attachment", "report.pdf", std::string("%PDF\0\x01", 6), "application/octet-stream"}}));
  }
}

// Covers the success path of delete and list for both targets, in table and JSON form, including
// the short -y.
TEST_F(AttachmentsTest, DeleteAndListRenderTheAttachments) {
  struct Case {
    Words words;
    std::string request;
    std::string out;
  } cases[] = {
      {{"attachments", "delete", "4", "9", "--yes"}, "DELETE /repos/acme/tools/issues/4/attachments/9",
       "ID  UUID  NAME     SIZE\n7   u-7   log.txt  12\n"},
      {{"comments", "attachments", "delete", "31", "9", "-y", "--json-compact"},
       "DELETE /repos/acme/tools/issues/comments/31/attachments/9", remaining + "\n"},
      {{"attachments", "list", "4"}, "GET /repos/acme/tools/issues/4",
       "ID  UUID  NAME     SIZE\n7   u-7   log.txt  12\n8   u-8   a.png    3000\n"},
      {{"comments", "attachments", "list", "31"}, "GET /repos/acme/tools/issues/comments/31",
       "ID  UUID  NAME   SIZE\n2   u-2   c.txt  0\n"},
      {{"attachments", "list", "5", "--json"}, "GET /repos/acme/tools/issues/5", "[]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Words words = {"issue"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run(words), 0) << err();
    EXPECT_EQ(out(), c.out);
    // One request per command: a delete does not fetch the list again, and a list reads the issue
    // or comment itself.
    EXPECT_EQ(lines(), std::vector<std::string>{c.request});
  }
  // The comment variant has no download.
  EXPECT_EQ(run({"issue", "comments", "attachments", "download", "u-7"}), 1);
  EXPECT_THAT(err(), StartsWith("unknown command \"download\" for \"tarn issue comments attachments\""));
  EXPECT_TRUE(seen().empty());
}

// Three runs: a new file with a JSON result, the same path again, which must be refused, and a
// second file with the plain message.
TEST_F(AttachmentsTest, DownloadCreatesANewPrivateFile) {
  const std::string target = file("out.bin");
  ASSERT_EQ(run({"issue", "attachments", "download", "u-7", "--output-file", target, "--json"}), 0) << err();
  // Doubled braces are fmt's escape for literal ones. The 13 is the length of the canned body.
  EXPECT_EQ(out(), fmt::format("{{\n  \"bytes\": 13,\n  \"path\": {},\n  \"uuid\": \"u-7\"\n}}\n",
                               platform::json::quote(target)));  // Windows paths hold backslashes
  EXPECT_EQ(slurp(target), std::string("bytes\0of\nfile", 13));
#ifndef _WIN32  // no file modes on Windows
  // Masking with perms::all drops the file type, leaving exactly read and write for the owner,
  // that is 0600.
  EXPECT_EQ(stdfs::status(target).permissions() & stdfs::perms::all, stdfs::perms::owner_read | stdfs::perms::owner_write);
#endif
  EXPECT_EQ(lines(), std::vector<std::string>{"GET /attachments/u-7"});

  // An existing file is left alone and nothing is asked of the service.
  EXPECT_EQ(run({"issue", "attachments", "download", "u-7", "--output-file", target}), 1);
  // The refusal must come from creating the file, before any request; the next two checks confirm
  // that nothing was asked and the old bytes survived.
  EXPECT_THAT(err(), StartsWith("Error: open " + target + ": File exists"));
  EXPECT_TRUE(seen().empty());
  EXPECT_EQ(slurp(target), std::string("bytes\0of\nfile", 13));

  ASSERT_EQ(run({"issue", "attachments", "download", "u-7", "--output-file", file("second.bin")}), 0);
  EXPECT_EQ(out(), "Downloaded attachment\n");
}

// Two ways to fail: no reply is registered for "missing", while "cut" is registered with status
// 200 and must fail all the same. In both the destination has already been created when the error
// comes, so its absence shows that the cleanup ran.
TEST_F(AttachmentsTest, FailedDownloadLeavesNoFile) {
  reply("GET /attachments/cut", Answer{200, std::string(64 * 1024, 'x'), {}, 1000});
  for (const char* uuid : {"missing", "cut"}) {
    SCOPED_TRACE(uuid);
    const std::string target = file(std::string(uuid) + ".bin");
    EXPECT_EQ(run({"issue", "attachments", "download", uuid, "--output-file", target}), 1);
    EXPECT_EQ(out(), "");
    EXPECT_FALSE(stdfs::exists(target));
  }
}

// Without --output-file the bytes go to standard output with no message and no added newline. The
// cases after it drop the token, so each argument error must come before the login; the last one
// has no such error and reaches it.
TEST_F(AttachmentsTest, DownloadToStandardOutputWritesOnlyTheBytes) {
  ASSERT_EQ(run({"issue", "attachments", "download", "u-7"}), 0) << err();
  EXPECT_EQ(out(), std::string("bytes\0of\nfile", 13));
  EXPECT_EQ(err(), "");

  ::unsetenv("TARNHOLD_TOKEN");
  struct Case {
    Words words;
    std::string err;
  } cases[] = {
      {{"download"}, "exactly one attachment UUID is required"},
      {{"download", " "}, "exactly one attachment UUID is required"},
      {{"download", "a", "b"}, "exactly one attachment UUID is required"},
      {{"download", "u-7", "--output-file", ""}, "--output-file must select a file or -"},
      {{"download", "u-7", "--json"}, "JSON download requires --output-file with a file destination"},
      {{"download", "u-7", "-o", "json-compact", "--output-file", "-"},
       "JSON download requires --output-file with a file destination"},
      {{"download", "u-7"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Words words = {"issue", "attachments"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run(words), 1);
    // Searched for anywhere in the text, so the check does not depend on what is printed around
    // the message.
    EXPECT_THAT(err(), HasSubstr(c.err));
  }
  EXPECT_TRUE(seen().empty());
}

TEST_F(AttachmentsTest, DownloadResolvesNoRepository) {
  // Makes detection fail for any command that needs a repository. The list run below is the
  // counter-check: it fails with this very message, so the download's success means that it never
  // asked.
  flags::defaultRepositoryDetector = []() -> platform::Result<flags::RepoRef> { return platform::fail("no repo"); };
  ASSERT_EQ(run({"issue", "attachments", "download", "u-7"}), 0) << err();
  EXPECT_EQ(run({"issue", "attachments", "list", "4"}), 1);
  EXPECT_EQ(err(), "Error: no repo\n");
}

}  // namespace
}  // namespace tarn::commands::issue
