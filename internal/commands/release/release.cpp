/*
 * Builds the release command tree and carries out its actions against the Tarnhold service.
 * CommandWithFactory ties each subcommand's flags to a run function, which resolves the repository
 * and client, checks its arguments, makes its service call and renders the answer. TRY ends a run
 * function at the first failure, so the order of its steps decides which error the user sees.
 * Deletions check --yes as the last step before the request. The two listings pass a page-fetching
 * lambda and a row function to RenderFetchedList, and the header and row builders must agree on
 * their column order.
 */
#include "internal/commands/release/release.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "internal/output/output.hpp"
#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/releases.hpp"

namespace tarn::commands::release {

namespace cli = platform::cli;
using common::NewCommand;
using common::positiveArg;
using common::repoAndSDK;
using platform::fail;
using platform::Result;
using tarnhold::Attachment;
using tarnhold::Release;

namespace {

// The structured result of deleting a release by id. Deleting release 42 with --json-compact
// prints {"release_id":42}, while the plain format prints only the message.
struct releaseIDPayload {
  int64_t ReleaseID = 0;
};
// The pointer is never read; its type alone selects this overload.
constexpr auto jsonFields(const releaseIDPayload*) {
  using namespace platform::json;
  return fields("releaseIDPayload", field("release_id", &releaseIDPayload::ReleaseID, Written::Always));
}

// The structured result of deleting by tag. That path never learns the release's id, so the tag
// the user gave is what it reports, as in {"tag":"stable/1.2"}.
struct tagPayload {
  std::string Tag;
};
constexpr auto jsonFields(const tagPayload*) {
  using namespace platform::json;
  return fields("tagPayload", field("tag", &tagPayload::Tag, Written::Always));
}

// Holds the deleted asset's id alone, though the request also needs the release id: deleting asset
// 1001 of release 42 gives {"asset_id":1001}.
struct assetIDPayload {
  int64_t AssetID = 0;
};
constexpr auto jsonFields(const assetIDPayload*) {
  using namespace platform::json;
  return fields("assetIDPayload", field("asset_id", &assetIDPayload::AssetID, Written::Always));
}

// Despite the name, the words are "true" and "false"; the DRAFT and PRERELEASE columns show them.
std::string yesNo(bool b) { return b ? "true" : "false"; }

// The vector is built on the first call and lives until the program ends, so the returned
// reference stays valid. Its five titles must keep the order of the cells in releaseRow.
const std::vector<std::string>& releaseHeader() {
  static const std::vector<std::string> header{"ID", "TAG", "NAME", "DRAFT", "PRERELEASE"};
  return header;
}

// Cells are matched to releaseHeader by position alone, so a column added here must be added there
// at the same place.
std::vector<std::string> releaseRow(const Release& r) {
  return {std::to_string(r.ID), r.TagName, r.Name, yesNo(r.Draft), yesNo(r.Prerelease)};
}

// The four titles pair by position with the cells of assetRow.
const std::vector<std::string>& assetHeader() {
  static const std::vector<std::string> header{"ID", "NAME", "SIZE", "DOWNLOADS"};
  return header;
}

// The size is printed as the bare number, with no unit or scaling: 2048 stays "2048".
std::vector<std::string> assetRow(const Attachment& a) {
  return {std::to_string(a.ID), a.Name, std::to_string(a.Size), std::to_string(a.DownloadCount)};
}

// Hands over both the table cells and the whole release, so that structured output can show fields
// the table has no column for, such as html_url.
Result<> renderRelease(const cli::Command& cmd, const Release& release) {
  return common::RenderList(cmd, {releaseHeader(), releaseRow(release)}, release);
}

// The asset id follows the release id.
constexpr size_t releaseIDArgIndex = 0;

// What an action on one release needs before its own checks. The members are held by value, so the
// struct does not depend on the locals of repoSDKAndID.
struct repoClientID {
  flags::RepoRef repo;
  tarnhold::Client client;
  int64_t id = 0;
};

// The client is made before the id is read, so with no token even the id "x" is reported as a
// missing token. An absent id, "0" and "1.5" all give the same "positive release id is required".
Result<repoClientID> repoSDKAndID(const cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  int64_t id = TRY(positiveArg(cmd, releaseIDArgIndex, "release id"));
  return repoClientID{std::move(rc.Repo), std::move(rc.Client), id};
}

Result<> runList(cli::Command& cmd) {
  // Without this check, `release list x` would ignore the x and list some other repository than
  // the user may have meant.
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  // The lambda captures rc by reference, so it may be called only while this function is running.
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::ListReleasesOptions list;
    list.Page = opts.Page;
    list.PerPage = opts.PerPage;
    return common::pageOf(tarnhold::ListReleases(rc.Client, rc.Repo.Owner, rc.Repo.Name, &list, keep));
  };
  return common::RenderFetchedList(cmd, fetch, releaseHeader(), releaseRow);
}

// Everything up to the preview works without a login: the repository is resolved on its own, the
// options are filled and the tag is checked, and only then is a client made.
Result<> runCreate(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  const flags::RepoRef repo = TRY(flags::ResolveRepo(cmd)).Repo;
  // The texts are copied whether or not their flags were given, since an empty one is left out of
  // the request body. The tag is not trimmed: " v1 " is sent with its spaces.
  tarnhold::CreateReleaseOption opt{.TagName = cmd.String("tag"),
                                    .TargetCommitish = cmd.String("target"),
                                    .Name = cmd.String("name"),
                                    .Body = cmd.String("body")};
  // An empty value counts as missing, so `--tag ""` fails here, also under --dry-run.
  TRY(common::requiredValue(opt.TagName, "--tag"));
  // IsSet separates `--draft=false`, which sends "draft":false, from no flag at all, which sends
  // no such key. Assigning the bool unconditionally would lose that difference.
  if (cmd.IsSet("draft")) opt.Draft = cmd.Bool("draft");
  if (cmd.IsSet("prerelease")) opt.Prerelease = cmd.Bool("prerelease");
  if (cmd.IsSet("authorized-only")) opt.IsAuthorizedOnly = cmd.Bool("authorized-only");
  // The body comes from the same opt that a real run sends, but the method and path are spelled
  // out by hand and must be kept in step with what CreateRelease requests.
  if (common::DryRun(cmd)) {
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = "release create",
                                      .Method = "POST",
                                      .Path = "/repos/" + repo.Owner + "/" + repo.Name + "/releases",
                                      .Body = TRY(common::dryRunBody(opt)),
                                      .Repo = common::DryRunRepoFromRef(repo)});
  }
  // The first step that needs a token; moving it above the preview would make --dry-run demand a
  // login.
  auto client = TRY(common::SDK(cmd));
  auto created = TRY(tarnhold::CreateRelease(client, repo.Owner, repo.Name, opt));
  return renderRelease(cmd, created.Value);
}

// Turns an empty html_url into an error, so that --print does not write a blank line with a
// successful exit and --web does not try to open nothing.
Result<std::string> requireReleaseURL(const Release& release) {
  if (release.HTMLURL.empty()) return fail("release response has no html_url");
  return release.HTMLURL;
}

// A decimal integer is an id; anything else is a tag (so an all-digit tag needs by-tag).
Result<Release> getReleaseForView(const tarnhold::Client& client, const flags::RepoRef& repo,
                                  const std::string& arg) {
  // A leading plus sign is accepted, so "+42" fetches release 42, while "stable/1.2" does not
  // parse and goes on to the tag lookup.
  if (auto id = platform::text::parseInt64(arg)) {
    // "0" and "-3" do parse, so they fail here and are not tried as tags.
    if (*id <= 0) return fail("positive release id is required");
    return TRY(tarnhold::GetRelease(client, repo.Owner, repo.Name, *id)).Value;
  }
  return TRY(tarnhold::GetReleaseByTag(client, repo.Owner, repo.Name, arg)).Value;
}

// The flag conflict is checked before anything is resolved, so it is reported even with no
// repository and no login. The repository, the client and the argument follow in that order.
Result<> runView(cli::Command& cmd, const cmdutil::Factory& factory) {
  const bool web = cmd.Bool("web");
  const bool print = cmd.Bool("print");
  if (web && print) return fail("specify only one of --web or --print");
  const flags::RepoRef repo = TRY(factory.ResolveRepo(cmd)).Repo;
  const tarnhold::Client client = TRY(factory.SDK(cmd));
  const std::string arg = TRY(common::requiredArg(cmd, 0, "release id or tag"));
  const Release release = TRY(getReleaseForView(client, repo, arg));

  // Returns before any output format is looked at, so --json has no effect on --print.
  if (print) {
    const std::string url = TRY(requireReleaseURL(release));
    std::ostream& out = factory.Writer(cmd);
    out << url << '\n';
    // Buffered text may fail only when it is pushed out. Flushing before the test lets a failed
    // write end in an error and not in a successful exit.
    out.flush();
    if (!out) return fail("write url: output stream failed");
    return {};
  }
  if (web) {
    const std::string url = TRY(requireReleaseURL(release));
    return factory.OpenInBrowser(cmd, url);
  }
  // Writes through the factory's writer, which renderRelease has no way to be given.
  return output::RenderList(factory.Writer(cmd), common::OutputFormat(cmd),
                            {releaseHeader(), releaseRow(release)}, release, common::OutputOptions(cmd));
}

// Only flags that were given reach the request: `--draft=false` alone sends {"draft":false}, and
// no flags at all still sends a PATCH with {}.
Result<> runUpdate(cli::Command& cmd) {
  auto target = TRY(repoSDKAndID(cmd));
  tarnhold::UpdateReleaseOption opt;
  if (cmd.IsSet("tag")) opt.TagName = cmd.String("tag");
  if (cmd.IsSet("target")) opt.TargetCommitish = cmd.String("target");
  if (cmd.IsSet("name")) opt.Name = cmd.String("name");
  // Unlike create, a given but empty text is sent: `--body ""` puts "body":"" in the request.
  // Dropping the IsSet test would send empty texts for flags the user never gave.
  if (cmd.IsSet("body")) opt.Body = cmd.String("body");
  if (cmd.IsSet("draft")) opt.Draft = cmd.Bool("draft");
  if (cmd.IsSet("prerelease")) opt.Prerelease = cmd.Bool("prerelease");
  if (cmd.IsSet("authorized-only")) opt.IsAuthorizedOnly = cmd.Bool("authorized-only");
  auto updated = TRY(tarnhold::UpdateRelease(target.client, target.repo.Owner, target.repo.Name, target.id, opt));
  return renderRelease(cmd, updated.Value);
}

Result<> runDelete(cli::Command& cmd) {
  auto target = TRY(repoSDKAndID(cmd));
  // Comes after the id check, so `delete 0` complains about the id even without --yes, and before
  // the request, so a refusal changes nothing.
  if (!cmd.Bool("yes")) return fail("release deletion requires --yes");
  TRY(tarnhold::DeleteRelease(target.client, target.repo.Owner, target.repo.Name, target.id));
  return common::Success(cmd, "Deleted release", releaseIDPayload{target.id});
}

// Shared by both tag commands, so an absent or empty argument gives the same "tag is required" in
// each.
Result<std::string> tagArg(const cli::Command& cmd) {
  return common::requiredArg(cmd, 0, "tag");
}

// The argument is never tried as an id: "42" looks up the tag named 42, where view would fetch
// release 42.
Result<> runByTag(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  const std::string tag = TRY(tagArg(cmd));
  auto release = TRY(tarnhold::GetReleaseByTag(rc.Client, rc.Repo.Owner, rc.Repo.Name, tag));
  return renderRelease(cmd, release.Value);
}

Result<> runDeleteByTag(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  const std::string tag = TRY(tagArg(cmd));
  if (!cmd.Bool("yes")) return fail("release deletion requires --yes");
  // The tag is passed as typed; a slash in it reaches the service escaped, so "stable/1.2" is
  // requested as stable%2F1.2.
  TRY(tarnhold::DeleteReleaseByTag(rc.Client, rc.Repo.Owner, rc.Repo.Name, tag));
  return common::Success(cmd, "Deleted release " + tag, tagPayload{tag});
}

Result<> runAssetsList(cli::Command& cmd) {
  auto target = TRY(repoSDKAndID(cmd));
  // opts is the lambda's own copy, so its address is valid for the length of this one call; target
  // is borrowed from the enclosing function.
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    return common::pageOf(
        tarnhold::ListReleaseAssets(target.client, target.repo.Owner, target.repo.Name, target.id, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, assetHeader(), assetRow);
}

// The client and the release id come before --file, so a missing login or a bad id is reported
// without the file being opened.
Result<> runAssetUpload(cli::Command& cmd) {
  auto target = TRY(repoSDKAndID(cmd));
  const std::string path = TRY(common::requiredValue(cmd.String("file"), "--file"));
  // Held until the end of this function, so the file is closed on every way out.
  std::shared_ptr<platform::io::Reader> file = TRY(platform::fs::File::open(path));
  // A source of unknown size is sent from memory, read first so that one that never ends
  // fails here, before anything is sent.
  if (!file->remainingSize()) file = std::make_shared<platform::io::StringReader>(TRY(flags::ReadInput(*file, "--file")));
  // Only the last path component is sent as the asset's name: dist/app.tar.gz becomes app.tar.gz.
  // "attachment" is the name of the form part that carries the bytes.
  auto uploaded = TRY(tarnhold::UploadReleaseAsset(target.client, target.repo.Owner, target.repo.Name, target.id,
                                                   "attachment", platform::fs::baseName(path), file));
  return common::RenderList(cmd, {assetHeader(), assetRow(uploaded.Value)}, uploaded.Value);
}

Result<> runAssetDelete(cli::Command& cmd) {
  auto target = TRY(repoSDKAndID(cmd));
  // Index 1, the argument after the release id: in `42 1001` this reads 1001.
  const int64_t assetID = TRY(positiveArg(cmd, releaseIDArgIndex + 1, "asset id"));
  if (!cmd.Bool("yes")) return fail("asset deletion requires --yes");
  TRY(tarnhold::DeleteReleaseAsset(target.client, target.repo.Owner, target.repo.Name, target.id, assetID));
  return common::Success(cmd, "Deleted release asset", assetIDPayload{assetID});
}

// Create and edit share these seven flags. The names must match the strings that runCreate and
// runUpdate look up, so a new flag needs a line in both.
std::vector<cli::Flag> releaseFlags() {
  return {cli::stringFlag("tag", ""),         cli::stringFlag("target", ""),   cli::stringFlag("name", ""),
          cli::stringFlag("body", ""),        cli::boolFlag("draft", ""),      cli::boolFlag("prerelease", ""),
          cli::boolFlag("authorized-only", "")};
}

// Works on its own copy of the list, so adding --dry-run for create leaves edit without it.
std::vector<cli::Flag> withDryRun(std::vector<cli::Flag> list) {
  list.push_back(flags::DryRun());
  return list;
}

// Only list sits below assets. Upload and delete-asset hang directly on the release group, which
// is why the examples spell them without "assets".
std::unique_ptr<cli::Command> assetsCommand() {
  auto assets = NewCommand({.name = "assets",
                            .usage = "Work with release assets",
                            .usageText = "  tarn release assets <command> [flags] <release-id>",
                            .description = "List files attached to a release.",
                            .metadata = common::Examples("tarn release assets list -R owner/repo 42",
                                                         "tarn release upload -R owner/repo 42 --file dist/app.tar.gz",
                                                         "tarn release delete-asset -R owner/repo 42 1001 --yes")});
  assets->add(NewCommand({.name = "list",
                          .usage = "List release assets",
                          .argsUsage = "<release-id>",
                          .category = "GENERAL COMMANDS",
                          .flags = flags::PaginationFlags(),
                          .action = runAssetsList}));
  return assets;
}

}  // namespace

std::unique_ptr<cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  // A null factory is replaced by a default one, since view's action dereferences it without a
  // check.
  if (!factory) factory = std::make_shared<cmdutil::Factory>();
  auto group = NewCommand(listing, {.description = "Create, inspect, edit, delete, and manage release assets."});
  // The order of these add calls is the order of the group's subcommands, which the TreeAndHelp
  // test compares exactly.
  group->add(NewCommand(
      {.name = "list", .usage = "List releases", .flags = flags::PaginationFlags(), .action = runList}));
  group->add(NewCommand(
      {.name = "create", .usage = "Create release", .flags = withDryRun(releaseFlags()), .action = runCreate}));
  // The action captures the shared pointer by value, which keeps the factory alive for as long as
  // the command can run.
  group->add(NewCommand({.name = "view",
                         .usage = "View release",
                         .argsUsage = "<id-or-tag>",
                         .flags = {cli::boolFlag("web", "open the release in a browser", {"w"}),
                                   cli::boolFlag("print", "print the release URL")},
                         .action = [factory](cli::Command& c) { return runView(c, *factory); }}));
  group->add(NewCommand(
      {.name = "edit", .usage = "Edit release", .argsUsage = "<id>", .flags = releaseFlags(), .action = runUpdate}));
  group->add(NewCommand({.name = "upload",
                         .usage = "Upload release asset; requires --file",
                         .argsUsage = "<release-id>",
                         .flags = {cli::pathFlag("file", "file path to upload (required)")},
                         .action = runAssetUpload}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete release",
                         .argsUsage = "<id>",
                         .flags = {cli::boolFlag("yes", "", {"y"})},
                         .action = runDelete}));
  group->add(NewCommand({.name = "delete-asset",
                         .usage = "Delete release asset; requires --yes",
                         .argsUsage = "<release-id> <asset-id>",
                         .flags = {cli::boolFlag("yes", "confirm release asset deletion (required)", {"y"})},
                         .action = runAssetDelete}));
  group->add(NewCommand({.name = "by-tag", .usage = "View release by tag", .argsUsage = "<tag>", .action = runByTag}));
  group->add(NewCommand({.name = "delete-by-tag",
                         .usage = "Delete release by tag",
                         .argsUsage = "<tag>",
                         .flags = {cli::boolFlag("yes", "", {"y"})},
                         .action = runDeleteByTag}));
  group->add(assetsCommand());
  return group;
}

}  // namespace tarn::commands::release
