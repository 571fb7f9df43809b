// Releases of a repository and their assets; the option records and the operations, with
// the multipart upload of an asset.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/io.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// A release asset.
struct Attachment {
  std::string URL;
  std::string UUID;
  // Zero also stands for "not given": a default record is written as "{}", so an id of 0 does not
  // appear in the output.
  int64_t ID = 0;
  std::string Name;
  std::string Label;
  std::string State;
  std::string ContentType;
  // A JSON number is required. An answer with "size":"big" inside a release fails the whole decode
  // with an error naming Release.assets.size.
  int64_t Size = 0;
  int64_t DownloadCount = 0;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string BrowserDownloadURL;
};

// The constraint limits this overload to exactly one record type, which is what lets every record
// have its own jsonFields. The pointer is unnamed because only its type matters.
template <std::same_as<Attachment> A>
constexpr auto jsonFields(const A*) {
  using platform::json::field;
  // Ties each JSON key to its member. The order given here is the order in which keys are written,
  // so moving an entry changes the output text that the tests compare.
  return platform::json::fields(
      "Attachment", field("url", &A::URL), field("uuid", &A::UUID), field("id", &A::ID),
      field("name", &A::Name), field("label", &A::Label), field("state", &A::State),
      field("content_type", &A::ContentType), field("size", &A::Size),
      field("download_count", &A::DownloadCount), field("created_at", &A::CreatedAt),
      field("updated_at", &A::UpdatedAt), field("browser_download_url", &A::BrowserDownloadURL));
}

// Used for answers only: creating and updating have their own option records, which can tell an
// unset field from an empty one.
struct Release {
  int64_t ID = 0;
  std::string TagName;
  std::string TargetCommitish;
  std::string Name;
  std::string Body;
  std::string URL;
  std::string HTMLURL;
  std::string UploadURL;
  std::string TarballURL;
  std::string ZipballURL;
  // A plain flag, so false and missing look alike: false is dropped when the record is written.
  // The option records use std::optional where that difference matters.
  bool Draft = false;
  bool Prerelease = false;
  bool IsAuthorizedOnly = false;
  // An author that was not given is left out when the record is written, like an empty asset list.
  platform::json::Box<User> Author;
  platform::json::List<Attachment> Assets;
  std::string CreatedAt;
  std::string PublishedAt;
};

template <std::same_as<Release> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The record name given first heads the path in decode errors, as in "Release.assets.size".
  return platform::json::fields(
      "Release", field("id", &R::ID), field("tag_name", &R::TagName),
      field("target_commitish", &R::TargetCommitish), field("name", &R::Name), field("body", &R::Body),
      field("url", &R::URL), field("html_url", &R::HTMLURL), field("upload_url", &R::UploadURL),
      field("tarball_url", &R::TarballURL), field("zipball_url", &R::ZipballURL), field("draft", &R::Draft),
      field("prerelease", &R::Prerelease), field("is_authorized_only", &R::IsAuthorizedOnly),
      field("author", &R::Author), field("assets", &R::Assets), field("created_at", &R::CreatedAt),
      field("published_at", &R::PublishedAt));
}

// Option records.

struct CreateReleaseOption {
  // The one field that is always written: a default record gives {"tag_name":""}. The other texts
  // are dropped when empty.
  std::string TagName;
  std::string TargetCommitish;
  std::string Name;
  std::string Body;
  // Three states: unset is left out, while false and true are both sent. Setting only the tag "v1"
  // and Draft = false gives {"tag_name":"v1","draft":false}.
  std::optional<bool> Draft;
  std::optional<bool> Prerelease;
  std::optional<bool> IsAuthorizedOnly;
};

template <std::same_as<CreateReleaseOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  // Written::Always is what keeps an empty tag_name in the body; without it an empty tag would
  // vanish from the request like an empty name does.
  return platform::json::fields("CreateReleaseOption", field("tag_name", &O::TagName, Written::Always),
                                field("target_commitish", &O::TargetCommitish), field("name", &O::Name),
                                field("body", &O::Body), field("draft", &O::Draft),
                                field("prerelease", &O::Prerelease),
                                field("is_authorized_only", &O::IsAuthorizedOnly));
}

// Only the fields that are present are sent.
struct UpdateReleaseOption {
  // Texts are optional here, unlike in CreateReleaseOption, so that an empty text can be sent:
  // Body = "" gives {"body":""}, while a record with nothing set gives "{}".
  std::optional<std::string> TagName;
  std::optional<std::string> TargetCommitish;
  std::optional<std::string> Name;
  std::optional<std::string> Body;
  std::optional<bool> Draft;
  std::optional<bool> Prerelease;
  std::optional<bool> IsAuthorizedOnly;
};

template <std::same_as<UpdateReleaseOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  // No field is marked Written::Always, because a key sent without being set would look like a
  // change the caller asked for.
  return platform::json::fields("UpdateReleaseOption", field("tag_name", &O::TagName),
                                field("target_commitish", &O::TargetCommitish), field("name", &O::Name),
                                field("body", &O::Body), field("draft", &O::Draft),
                                field("prerelease", &O::Prerelease),
                                field("is_authorized_only", &O::IsAuthorizedOnly));
}

// Paging defaults written back into the caller's record, then "page" and "per_page".
struct ListReleasesOptions : ListOptions {
  // Changes the record it is called on: page and page size left unset become 1 and 30, giving
  // page=1&per_page=30.
  QueryValues query();
};

// "/repos/{owner}/{repo}/releases/{id}"; the id is not checked.
platform::Result<std::string> releasePath(const std::string& owner, const std::string& repo, int64_t id);

// Operations. A tag is one path segment: required, and a "/" in it travels as %2F.

platform::Result<Reply<platform::json::List<Release>>> ListReleases(
    const Client& c, const std::string& owner, const std::string& repo, ListReleasesOptions* opts,
    const platform::json::KeepEntries<Release>& keep = {});
// Like the other operations that return a Reply, this gives the decoded record together with the
// response it came from.
platform::Result<Reply<Release>> CreateRelease(const Client& c, const std::string& owner,
                                               const std::string& repo, const CreateReleaseOption& opt);
// An id of 5 in repository "r" of owner "o" asks for /repos/o/r/releases/5.
platform::Result<Reply<Release>> GetRelease(const Client& c, const std::string& owner, const std::string& repo,
                                            int64_t id);
platform::Result<Reply<Release>> UpdateRelease(const Client& c, const std::string& owner,
                                               const std::string& repo, int64_t id,
                                               const UpdateReleaseOption& opt);
// Gives only the response, as no record is decoded from the answer to a deletion.
platform::Result<Response> DeleteRelease(const Client& c, const std::string& owner, const std::string& repo,
                                         int64_t id);
// The tag "stable/1.2" is requested as .../releases/tags/stable%2F1.2, so its slash does not split
// the path.
platform::Result<Reply<Release>> GetReleaseByTag(const Client& c, const std::string& owner,
                                                 const std::string& repo, const std::string& tag);
platform::Result<Response> DeleteReleaseByTag(const Client& c, const std::string& owner,
                                              const std::string& repo, const std::string& tag);
// A null opts sends no query; otherwise opts receives the paging defaults, as with ListReleases.
platform::Result<Reply<platform::json::List<Attachment>>> ListReleaseAssets(
    const Client& c, const std::string& owner, const std::string& repo, int64_t id, ListOptions* opts,
    const platform::json::KeepEntries<Attachment>& keep = {});
// One file part named fieldName ("attachment" when empty) with fileName's base name, and the
// query "name" with that base name. A reader of known size (a regular file) streams from
// it; any other is read whole, up to platform::io::kMaxUnsizedBytes, before the request, so a
// read error sends nothing.
platform::Result<Reply<Attachment>> UploadReleaseAsset(const Client& c, const std::string& owner,
                                                       const std::string& repo, int64_t id,
                                                       const std::string& fieldName, const std::string& fileName,
                                                       std::shared_ptr<platform::io::Reader> reader);
// Both ids go into the path as given, the release's before the asset's.
platform::Result<Response> DeleteReleaseAsset(const Client& c, const std::string& owner,
                                              const std::string& repo, int64_t id, int64_t assetID);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/releases.cpp.
#define TARNHOLD_RELEASES_RECORDS(X) \
  X(tarnhold::Attachment) \
  X(tarnhold::Release) \
  X(tarnhold::CreateReleaseOption) \
  X(tarnhold::UpdateReleaseOption)
// Declares the codecs extern, so files that include this header do not each compile them. The same
// list produces the definitions in releases.cpp, which keeps the two in step; a new record has to
// be added to the list for both.
TARNHOLD_RELEASES_RECORDS(TARN_JSON_EXTERN_CODEC)
