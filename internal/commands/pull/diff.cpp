/*
 * Writes a pull request's diff to the output, first by download and then, if need be, through git.
 * runDiff gets the record, builds the candidate URLs and hands them to streamFirstDiffURL, which
 * passes body chunks on as they arrive. The flag `wrote`, set in that function's response handler
 * and read by runDiff, decides whether streamGitPullDiff may still run. The git path fetches both
 * branches into a temporary repository and diffs their tips there; if it fails too, the user sees
 * the download's error, not git's.
 */
#include "internal/commands/pull/diff.hpp"

#include <ostream>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "internal/commands/common/common.hpp"
#include "internal/commands/pull/checkout.hpp"
#include "platform/fs/fs.hpp"
#include "platform/http/http.hpp"
#include "platform/http/url.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/pulls.hpp"

namespace tarn::commands::pull {

namespace cli = platform::cli;
namespace http = platform::http;
namespace text = platform::text;
using platform::fail;
using platform::Result;

std::optional<std::string> apiPullDiffURL(const std::string& baseURL, const std::string& owner,
                                          const std::string& repo, int64_t number) {
  // Trailing slashes are cut here and again from the path below, because in ".../api/v1//?x=1" the
  // query hides them from this first cut.
  auto parsed = http::parseURL(text::trimRight(baseURL, "/"));
  if (!parsed || parsed->scheme.empty() || parsed->host.empty()) return std::nullopt;
  http::URL u = *parsed;
  const std::string suffix = "/pulls/" + std::to_string(number) + ".diff";
  const std::string escapedBase = text::trimRight(u.escapedPath(), "/");
  // path holds the plain text and rawPath the escaped form of the same path, so both must be built
  // alike. For owner "a/b" path has /repos/a/b/ while rawPath has /repos/a%2Fb/, which keeps the
  // owner one segment in the result.
  u.path = text::trimRight(u.path, "/") + "/repos/" + owner + "/" + repo + suffix;
  u.rawPath = escapedBase + "/repos/" + http::pathSegmentEscape(owner) + "/" + http::pathSegmentEscape(repo) + suffix;
  // A query or fragment on the base URL would otherwise end up behind ".diff".
  u.rawQuery.clear();
  u.fragment.clear();
  return u.toString();
}

std::vector<std::string> uniqueStrings(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& v : values) {
    std::string t = text::trimSpace(v);
    // insert copies the string, so it can be moved into the result afterwards. The set only
    // answers whether a value was seen; the vector keeps the order.
    if (!t.empty() && seen.insert(t).second) out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> pullDiffURLs(const std::string& baseURL, const std::string& owner,
                                      const std::string& repo, int64_t number, const std::string& diffURL) {
  std::vector<std::string> candidates;
  if (auto api = apiPullDiffURL(baseURL, owner, repo, number)) candidates.push_back(std::move(*api));
  // Added even when blank or equal to the API URL, since uniqueStrings drops both. The list is
  // empty only if the base URL gives no candidate and this one is blank.
  candidates.push_back(diffURL);
  return uniqueStrings(candidates);
}

namespace {

// Scheme and host:port of a URL, the host in lower case; empty when it does not parse.
std::pair<std::string, std::string> origin(const std::string& url) {
  auto u = http::parseURL(url);
  if (!u) return {};
  return {u->scheme, text::toLower(u->host)};
}

Result<http::Request> getDiff(const std::string& url, const auth::Credentials& credentials) {
  http::URL u = TRY_WRAP("download pull request diff", http::parseURL(url));
  http::Request req;
  req.method = "GET";
  req.url = u.toString();
  req.headers.set("Accept", "text/plain");
  const auto base = origin(credentials.BaseURL);
  // The token is added only if scheme and host both match the base URL's. The tests for empty
  // parts matter because two URLs without scheme and host would otherwise compare equal and let
  // the token out.
  if (!credentials.Token.empty() && !base.first.empty() && !base.second.empty() &&
      base == std::pair{u.scheme, text::toLower(u.host)}) {
    req.headers.set("Authorization", "Bearer " + credentials.Token);
  }
  return req;
}

// The first candidate that answers 2xx streams its body to the output. `wrote` tells the
// caller whether any byte went out, which no fallback may follow.
Result<> streamFirstDiffURL(const cli::Command& cmd, const cmdutil::Factory& factory,
                            const std::vector<std::string>& urls, const auth::Credentials& credentials,
                            bool& wrote) {
  if (urls.empty()) return fail("download pull request diff: no candidate diff URLs");
  std::ostream& out = factory.Writer(cmd);
  int lastStatus = 0;
  for (const auto& url : urls) {
    // Only a status outside 2xx leads to the next candidate. A URL that does not parse or a
    // request that fails returns from here at once, and the remaining URLs are not tried.
    auto req = TRY(getDiff(url, credentials));
    auto resp = TRY(factory.Do(std::move(req), [&](const http::Response& head, std::string_view chunk) -> Result<> {
      // The body of an error answer is swallowed, so a 404 page never gets into the diff; the
      // status is judged after the transfer.
      if (head.statusCode < 200 || head.statusCode > 299 || chunk.empty()) return {};
      // Set before the write, because a write that fails may already have put out part of the
      // chunk.
      wrote = true;
      return platform::fs::writeAll(out, chunk);
    }));
    if (resp.statusCode >= 200 && resp.statusCode <= 299) return platform::fs::flushAll(out);
    lastStatus = resp.statusCode;
  }
  // With several refusals the last one is reported: 404 and then 500 gives "status 500".
  return fail(fmt::format("download pull request diff: status {}", lastStatus));
}

// Branch names without refs/heads/, and clone URLs, all trimmed. What pullGitDiffRefs returns has
// no empty field and none that starts with "-".
struct gitDiffRefs {
  std::string Base;
  std::string Head;
  std::string BaseCloneURL;
  std::string HeadCloneURL;
};

Result<gitDiffRefs> pullGitDiffRefs(const tarnhold::PullRequest& pull) {
  if (!pull.Base || !pull.Head) return fail("pull request response has no base/head refs");
  gitDiffRefs refs{text::trimSpace(pull.Base->Ref), text::trimSpace(pull.Head->Ref),
                   pull.Base->Repo ? text::trimSpace(pull.Base->Repo->CloneURL) : "",
                   pull.Head->Repo ? text::trimSpace(pull.Head->Repo->CloneURL) : ""};
  TRY(validateBranchName(refs.Base, "pull request base branch"));
  TRY(validateBranchName(refs.Head, "pull request head branch"));
  if (refs.BaseCloneURL.empty() || refs.HeadCloneURL.empty()) {
    return fail("pull request response has no base/head clone URL");
  }
  // A clone URL is the service's text put on git's command line: one that starts with "-"
  // would be read as an option.
  for (const auto& [url, label] : {std::pair{refs.BaseCloneURL, "base"}, std::pair{refs.HeadCloneURL, "head"}}) {
    if (url.starts_with("-")) {
      return fail(fmt::format("invalid pull request {} clone URL {}", label, text::quote(url)));
    }
  }
  return refs;
}

// Removed on every way out, a stop of the program included (after git is stopped).
class scratchDir {
 public:
  scratchDir(std::string path, platform::interrupt::Entry removal)
      : path_(std::move(path)), removal_(std::move(removal)) {}
  // A destructor has no way to return an error, so a failed removal is ignored. removal_ is
  // destroyed after this body and so still covers the directory while it is being removed.
  ~scratchDir() { (void)platform::fs::removeAll(path_); }
  // A copy would remove the directory while the other object still uses it.
  scratchDir(const scratchDir&) = delete;
  scratchDir& operator=(const scratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  platform::interrupt::Entry removal_;
};

Result<> streamGitPullDiff(const cli::Command& cmd, const cmdutil::Factory& factory,
                           const tarnhold::PullRequest& pull) {
  // Checked before the directory is made, so an unusable record costs neither a directory nor a
  // git call.
  const auto refs = TRY(pullGitDiffRefs(pull));
  platform::interrupt::Entry removal;
  std::string made = TRY(platform::fs::makeTempDir("tarn-pull-diff-*", &removal));
  scratchDir dir(std::move(made), std::move(removal));
  const std::string& t = dir.path();
  // Only the scratch repository: an exported GIT_DIR would send these commands to the user's.
  platform::process::Environment environment = cmdutil::OtherRepositoryEnvironment();
  // The diff goes out as the download's would, never through a pager.
  environment.set = {{"GIT_PAGER", "cat"}};
  auto git = [&](const std::vector<std::string>& args) { return factory.RunGit(cmd, args, environment); };
  TRY(git({"-C", t, "init", "-q"}));
  TRY(git({"-C", t, "remote", "add", "base", refs.BaseCloneURL}));
  // One commit is enough, since the final diff compares the trees of two tips and needs no
  // history.
  TRY(git({"-C", t, "fetch", "--quiet", "--no-tags", "--depth=1", "base",
           "+refs/heads/" + refs.Base + ":refs/remotes/base/" + refs.Base}));
  std::string remote = "base";
  // A fork gets a remote of its own, which keeps equal branch names apart: two branches called
  // main become refs/remotes/base/main and refs/remotes/head/main. With one clone URL the head
  // goes under base as well.
  if (refs.HeadCloneURL != refs.BaseCloneURL) {
    TRY(git({"-C", t, "remote", "add", "head", refs.HeadCloneURL}));
    remote = "head";
  }
  TRY(git({"-C", t, "fetch", "--quiet", "--no-tags", "--depth=1", remote,
           "+refs/heads/" + refs.Head + ":refs/remotes/" + remote + "/" + refs.Head}));
  // The user's git settings still reach this repository, so an external diff tool and colours are
  // switched off here to keep the output a plain diff.
  return git({"-C", t, "diff", "--no-ext-diff", "--no-color", "refs/remotes/base/" + refs.Base,
              "refs/remotes/" + remote + "/" + refs.Head});
}

Result<> runDiff(cli::Command& cmd, const cmdutil::Factory& factory) {
  auto [repo, client, credentials, number] = TRY(repoSDKCredentialsAndNumberWithFactory(cmd, factory));
  auto pull = TRY(tarnhold::GetPullRequest(client, repo.Owner, repo.Name, number)).Value;
  const auto urls = pullDiffURLs(credentials.BaseURL, repo.Owner, repo.Name, number, pull.DiffURL);
  // Without any candidate the command ends here, and the git fallback is not tried.
  if (urls.empty()) return fail("pull request response has no diff_url");
  bool wrote = false;
  auto downloaded = streamFirstDiffURL(cmd, factory, urls, credentials, wrote);
  // Returns on success, and also on a failure after output has begun. Only a download that wrote
  // nothing goes on to git.
  if (downloaded || wrote) return downloaded;
  // git prints its own messages; the download's error says what went wrong first.
  if (streamGitPullDiff(cmd, factory, pull)) return {};
  return downloaded;
}

}  // namespace

std::unique_ptr<cli::Command> diffCommand(std::shared_ptr<cmdutil::Factory> factory) {
  return common::NewCommand(
      {.name = "diff",
       .usage = "View pull request diff",
       .usageText = "tarn pr diff <number> [flags]",
       .argsUsage = "<number>",
       .metadata = common::Examples("# View a pull request diff\n$ tarn pr diff 32 -R owner/repo",
                                    "# Save a pull request diff locally\n$ tarn pr diff 32 -R owner/repo > pull-32.diff"),
       .action = [factory](cli::Command& cmd) {
         static const cmdutil::Factory defaults;
         return runDiff(cmd, factory ? *factory : defaults);
       }});
}

}  // namespace tarn::commands::pull
