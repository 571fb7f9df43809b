/*
 * Builds and sends the requests for a repository's releases and their assets. Every operation
 * first builds its path from checked parts; TRY returns a failure there at once, so a bad owner,
 * repository or tag sends nothing. The path then goes either to call, which decodes the answer
 * into a typed reply, or to the client's do_, which gives back the bare response and serves the
 * deletions. The last line compiles the JSON codecs that the header only declares.
 */
#include "tarnhold/releases.hpp"

#include "platform/fs/fs.hpp"
#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

using platform::Result;
using platform::json::List;

// Passes the record itself, not a copy, since the defaults are filled in place; hence query() is
// not const.
QueryValues ListReleasesOptions::query() { return listQuery(this); }

Result<std::string> releasePath(const std::string& owner, const std::string& repo, int64_t id) {
  return TRY(repoPath(owner, repo)) + "/releases/" + std::to_string(id);
}

namespace {

// The owner and repository are checked before the tag.
Result<std::string> tagPath(const std::string& owner, const std::string& repo, std::string tag) {
  std::string base = TRY(repoPath(owner, repo));
  // Escapes in place, which is why tag is taken by value: "stable/1.2" becomes "stable%2F1.2". An
  // empty tag fails here.
  TRY(escapePathSegments(&tag));
  return base + "/releases/tags/" + tag;
}

}  // namespace

Result<Reply<List<Release>>> ListReleases(const Client& c, const std::string& owner, const std::string& repo,
                                          ListReleasesOptions* opts, const platform::json::KeepEntries<Release>& keep) {
  // The path comes first, so a rejected owner or repository returns before opts is changed.
  std::string path = TRY(repoPath(owner, repo)) + "/releases";
  return call<List<Release>>(c, "GET", path, opts == nullptr ? QueryValues{} : opts->query(), keep);
}

Result<Reply<Release>> CreateRelease(const Client& c, const std::string& owner, const std::string& repo,
                                     const CreateReleaseOption& opt) {
  return call<Release>(c, "POST", TRY(repoPath(owner, repo)) + "/releases", {}, opt);
}

Result<Reply<Release>> GetRelease(const Client& c, const std::string& owner, const std::string& repo, int64_t id) {
  return call<Release>(c, "GET", TRY(releasePath(owner, repo, id)));
}

Result<Reply<Release>> UpdateRelease(const Client& c, const std::string& owner, const std::string& repo,
                                     int64_t id, const UpdateReleaseOption& opt) {
  return call<Release>(c, "PATCH", TRY(releasePath(owner, repo, id)), {}, opt);
}

Result<Response> DeleteRelease(const Client& c, const std::string& owner, const std::string& repo, int64_t id) {
  return c.do_("DELETE", TRY(releasePath(owner, repo, id)));
}

Result<Reply<Release>> GetReleaseByTag(const Client& c, const std::string& owner, const std::string& repo,
                                       const std::string& tag) {
  return call<Release>(c, "GET", TRY(tagPath(owner, repo, tag)));
}

Result<Response> DeleteReleaseByTag(const Client& c, const std::string& owner, const std::string& repo,
                                    const std::string& tag) {
  return c.do_("DELETE", TRY(tagPath(owner, repo, tag)));
}

Result<Reply<List<Attachment>>> ListReleaseAssets(const Client& c, const std::string& owner, const std::string& repo,
                                                  int64_t id, ListOptions* opts,
                                                  const platform::json::KeepEntries<Attachment>& keep) {
  // A null opts is left to listQuery and yields no query.
  return call<List<Attachment>>(c, "GET", TRY(releasePath(owner, repo, id)) + "/assets", listQuery(opts), keep);
}

Result<Reply<Attachment>> UploadReleaseAsset(const Client& c, const std::string& owner, const std::string& repo,
                                             int64_t id, const std::string& fieldName, const std::string& fileName,
                                             std::shared_ptr<platform::io::Reader> reader) {
  // Built before the reader is used, so a path error consumes none of the source.
  std::string path = TRY(releasePath(owner, repo, id)) + "/assets";
  QueryValues query;
  // "dist/app.tar.gz" is sent as name=app.tar.gz.
  query.set("name", platform::fs::baseName(fileName));
  MultipartRequest body;
  // The file name goes in whole; it is cut to its base name when the part is written.
  body.Files.push_back({fieldName.empty() ? "attachment" : fieldName, fileName, std::move(reader)});
  return call<Attachment>(c, "POST", path, query, std::move(body));
}

Result<Response> DeleteReleaseAsset(const Client& c, const std::string& owner, const std::string& repo, int64_t id,
                                    int64_t assetID) {
  return c.do_("DELETE", TRY(releasePath(owner, repo, id)) + "/assets/" + std::to_string(assetID));
}

}  // namespace tarnhold

// Stands outside the namespace because the list spells its record names in full.
TARNHOLD_RELEASES_RECORDS(TARN_JSON_CODEC)
