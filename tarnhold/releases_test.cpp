// Releases and their assets on the wire, the asset upload's multipart body, and the
// records' JSON forms.
#include "tarnhold/releases.hpp"

#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/fs/fs.hpp"
#include "testsupport/fake_service.hpp"
#include "tarnhold/wire_test.hpp"
#include "testsupport/readers.hpp"
#include "testsupport/records.hpp"
#include "testsupport/test_home.hpp"

namespace tarnhold {
namespace {

using wiretest::OpCase;
using testsupport::recordCase;
using wiretest::outcome;

// Checks each record's filled form and the form of a default one. The option records include false
// flags on purpose: they must survive the trip, because there false differs from unset.
TEST(ReleaseRecords, PlainFormsRoundTrip) {
  const testsupport::RecordCase cases[] = {
      recordCase<Attachment>(
          R"({"url":"u","uuid":"uu","id":1,"name":"n","label":"l","state":"uploaded","content_type":"application/gzip",)"
          R"("size":10,"download_count":2,"created_at":"c","updated_at":"u","browser_download_url":"b"})",
          "{}"),
      recordCase<Release>(
          R"({"id":1,"tag_name":"v1","target_commitish":"main","name":"n","body":"b","url":"u","html_url":"h",)"
          R"("upload_url":"up","tarball_url":"t","zipball_url":"z","draft":true,"prerelease":true,)"
          R"("is_authorized_only":true,"author":{"login":"a"},"assets":[{"id":2}],"created_at":"c","published_at":"p"})",
          "{}"),
      recordCase<CreateReleaseOption>(
          R"({"tag_name":"v1","target_commitish":"main","name":"n","body":"b","draft":false,"prerelease":true,)"
          R"("is_authorized_only":false})",
          R"({"tag_name":""})"),
      // Present fields are sent even when empty or false.
      recordCase<UpdateReleaseOption>(
          R"({"tag_name":"","target_commitish":"t","name":"n","body":"","draft":false,"prerelease":true,)"
          R"("is_authorized_only":false})",
          "{}"),
  };
  for (const auto& c : cases) c.check(c);
}

TEST(ReleaseOperations, RequestsAndAnswers) {
  // Serves as both the answer and the expected outcome, so its keys are in the order in which the
  // record writes them.
  const std::string release = R"({"id":5,"tag_name":"v1","assets":[{"id":8,"name":"a.tgz"}]})";
  // One text for an empty owner, repository or tag: the error does not say which part was empty.
  const std::string empty = "error: tarnhold: path segment must not be empty";
  // Each case gives the expected method, target and body, then the answer, the outcome and, where
  // needed, a status. Cases with an empty method and target must fail before anything is sent; the
  // others pin the exact text on the wire, escapes included, such as "v 1" travelling as v%201.
  std::vector<OpCase> cases = {
      {"list without options", [](const Client& c) { return outcome(ListReleases(c, "o", "r", nullptr)); }, "GET",
       "/repos/o/r/releases", "", "[" + release + "]", "[" + release + "]"},
      {"list with defaults", [](const Client& c) {
         ListReleasesOptions o;
         return outcome(ListReleases(c, "o", "r", &o));
       }, "GET", "/repos/o/r/releases?page=1&per_page=30", "", "[]", "[]"},
      {"create", [](const Client& c) {
         CreateReleaseOption o;
         o.TagName = "v1";
         // Set to false explicitly, so it is sent; Prerelease stays unset and must not show up in
         // the body.
         o.Draft = false;
         return outcome(CreateRelease(c, "o", "r", o));
       }, "POST", "/repos/o/r/releases", R"({"tag_name":"v1","draft":false})", release, release},
      {"get", [](const Client& c) { return outcome(GetRelease(c, "o", "r", 5)); }, "GET", "/repos/o/r/releases/5", "",
       release, release},
      {"update with nothing set", [](const Client& c) { return outcome(UpdateRelease(c, "o", "r", 5, {})); },
       "PATCH", "/repos/o/r/releases/5", "{}", release, release},
      {"update to an empty body", [](const Client& c) {
         UpdateReleaseOption o;
         // An empty text that is present has to reach the wire, since it differs from leaving the
         // body alone.
         o.Body = "";
         return outcome(UpdateRelease(c, "o", "r", 5, o));
       }, "PATCH", "/repos/o/r/releases/5", R"({"body":""})", release, release},
      {"delete", [](const Client& c) { return outcome(DeleteRelease(c, "o", "r", 5)); }, "DELETE",
       "/repos/o/r/releases/5", "", "", "", 204},
      {"get by a tag with a slash", [](const Client& c) { return outcome(GetReleaseByTag(c, "o", "r", "stable/1.2")); },
       "GET", "/repos/o/r/releases/tags/stable%2F1.2", "", release, release},
      {"delete by tag", [](const Client& c) { return outcome(DeleteReleaseByTag(c, "o", "r", "v 1")); }, "DELETE",
       "/repos/o/r/releases/tags/v%201", "", "", "", 204},
      {"assets", [](const Client& c) { return outcome(ListReleaseAssets(c, "o", "r", 5, nullptr)); }, "GET",
       "/repos/o/r/releases/5/assets", "", R"([{"id":8,"size":3}])", R"([{"id":8,"size":3}])"},
      {"delete an asset", [](const Client& c) { return outcome(DeleteReleaseAsset(c, "o", "r", 5, 8)); }, "DELETE",
       "/repos/o/r/releases/5/assets/8", "", "", "", 204},
      {"mismatched answer", [](const Client& c) { return outcome(GetRelease(c, "o", "r", 5)); }, "GET",
       "/repos/o/r/releases/5", "", R"({"assets":[{"id":8},{"size":"big"}]})",
       "error: json: cannot decode string into Release.assets.size of type integer"},
      {"not found", [](const Client& c) { return outcome(GetReleaseByTag(c, "o", "r", "v9")); }, "GET",
       "/repos/o/r/releases/tags/v9", "", R"({"message":"release not found"})",
       "error: tarnhold: 404 Not Found: release not found", 404},
      {"empty tag", [](const Client& c) { return outcome(GetReleaseByTag(c, "o", "r", "")); }, "", "", "", "{}", empty},
      {"empty tag to delete", [](const Client& c) { return outcome(DeleteReleaseByTag(c, "o", "r", "")); }, "", "", "",
       "{}", empty},
      {"empty repository", [](const Client& c) { return outcome(GetRelease(c, "o", "", 5)); }, "", "", "", "{}", empty},
  };
  wiretest::Wire wire;
  wiretest::runCases(wire, cases);
}

// A service that answers every upload with the asset.
struct UploadService : testsupport::FakeService {
  // The answer is the same for every request, so what was uploaded has to be checked from the
  // recorded requests.
  UploadService() { otherwise({200, R"({"id":8,"name":"app.tar.gz"})"}); }
  Client client() const { return NewClient({WithBaseURL(url()), WithToken("t")}).value(); }
};

struct FailingReader : platform::io::Reader {
  // Fails on the first read. As this reader is not a regular file, it is read before the request,
  // and so the failure must leave the service without one.
  platform::Result<size_t> read(char*, size_t) override { return platform::fail("read: disk on fire"); }
};

// Uploads through a real local service and compares the multipart body that arrives, for a file
// that is streamed, a source read beforehand, and two sources that must send nothing.
TEST(ReleaseOperations, UploadAsset) {
  testsupport::TempHome home;
  std::string content(200000, '\0');
  // Since 13 is odd, the pattern runs through all 256 byte values before repeating: it starts 1,
  // 14, 27 and reaches 0 at index 59. Zero bytes and line breaks therefore occur in the content,
  // and text handling anywhere on the way would show.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + 1);
  const auto file = home.dir() / "app.tar.gz";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before open() reads it.
  std::ofstream(file, std::ios::binary) << content;
  auto open = [&]() -> std::shared_ptr<platform::io::Reader> {
    auto opened = platform::fs::File::open(file.string());
    EXPECT_TRUE(opened);
    // If opening fails, the expectation above has recorded it and the null reader lets the test go
    // on without dereferencing an error.
    return opened ? std::shared_ptr<platform::io::Reader>(std::move(*opened)) : nullptr;
  };

  struct Case {
    const char* name;
    std::string field, fileName;
    // Every case has a reader of its own, because an upload uses up its source.
    std::shared_ptr<platform::io::Reader> reader;
    std::string want;  // the outcome
    std::string query, part, partFile;  // on the wire; empty query: nothing sent
  };
  const std::string answered = R"({"id":8,"name":"app.tar.gz"})";
  // An empty field name must arrive as "attachment", and "dist/app.tar.gz" as "app.tar.gz" in the
  // query, the part and the error for a missing reader.
  const Case cases[] = {
      {"regular file, streamed", "", "dist/app.tar.gz", open(), answered, "?name=app.tar.gz", "attachment",
       "app.tar.gz"},
      {"source of unknown size, read first", "asset", "app.tar.gz", std::make_shared<testsupport::UnsizedReader>(content), answered,
       "?name=app.tar.gz", "asset", "app.tar.gz"},
      {"no source", "", "dist/app.tar.gz", nullptr,
       "error: tarnhold: multipart file \"app.tar.gz\" has nil reader", "", "", ""},
      {"source that fails", "", "app.tar.gz", std::make_shared<FailingReader>(), "error: read: disk on fire", "", "",
       ""},
  };
  UploadService svc;
  Client c = svc.client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Clears the earlier uploads so that the count of one below refers to this case alone.
    svc.forgetRequests();
    EXPECT_EQ(outcome(UploadReleaseAsset(c, "o", "r", 5, k.field, k.fileName, k.reader)), k.want);
    auto seen = svc.requests();
    // Marks the cases that fail before sending; the wire checks below would have no request to
    // look at.
    if (k.query.empty()) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/repos/o/r/releases/5/assets" + k.query);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the boundary after it is not compared.
    EXPECT_EQ(seen[0].contentType.rfind("multipart/form-data; boundary=", 0), 0u) << seen[0].contentType;
    ASSERT_EQ(seen[0].parts.size(), 1u);
    const auto& part = seen[0].parts[0];
    EXPECT_EQ(part.name, k.part);
    EXPECT_EQ(part.fileName, k.partFile);
    // Compared as a plain condition so that a mismatch prints the size received instead of 200000
    // bytes of binary data.
    EXPECT_TRUE(part.content == content) << part.content.size() << " bytes arrived";
  }

  // The path is checked before the source is touched.
  auto untouched = std::make_shared<testsupport::UnsizedReader>("abc");
  // This source is of the kind that is read before the request, so an unmoved position shows that
  // the path check came even earlier.
  EXPECT_EQ(outcome(UploadReleaseAsset(c, "", "r", 5, "", "a", untouched)),
            "error: tarnhold: path segment must not be empty");
  EXPECT_EQ(untouched->pos, 0u);
}

}  // namespace
}  // namespace tarnhold
