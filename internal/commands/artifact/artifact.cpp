/*
 * Builds the `artifact` command group and carries out its four actions through the SDK's
 * repository artifact calls. Each action gets the repository and client first, apart from the
 * list's argument check, and then hands the result to a shared renderer or, for a download,
 * streams it to the chosen destination. List and view use the same header and row functions, so
 * their tables keep the same columns. TRY returns the first error from an action, so the order of
 * the calls decides which mistake the user hears about.
 */
#include "internal/commands/artifact/artifact.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "tarnhold/artifacts.hpp"

namespace tarn::commands::artifact {

namespace cli = platform::cli;
using common::NewCommand;
using common::repoAndSDK;
using platform::fail;
using platform::Result;

namespace {

// The JSON answer to a delete. The id stays the text that was typed, so deleting 5 gives
// {"artifact_id":"5"}, a string and not a number.
struct deletedPayload {
  std::string ArtifactID;
};

constexpr auto jsonFields(const deletedPayload*) {
  using namespace platform::json;
  return fields("deletedPayload", field("artifact_id", &deletedPayload::ArtifactID, Written::Always));
}

struct repoClientArtifact {
  flags::RepoRef Repo;
  tarnhold::Client Client;
  std::string ID;
};

// The client comes before the id: `view` with neither a token nor an id reports the missing token.
Result<repoClientArtifact> repoSDKAndArtifact(const cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  std::string id = TRY(common::requiredArg(cmd, 0, "artifact id"));
  return repoClientArtifact{std::move(repo), std::move(client), std::move(id)};
}

const std::vector<std::string>& artifactHeader() {
  static const std::vector<std::string> header{"ID", "NAME", "SIZE", "EXPIRED"};
  return header;
}
std::vector<std::string> artifactRow(const tarnhold::ActionArtifact& a) {
  return {std::to_string(a.ID), a.Name, std::to_string(a.SizeInBytes), a.Expired ? "true" : "false"};
}

Result<> runList(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto [repo, client] = TRY(repoAndSDK(cmd));
  // Runs inside RenderFetchedEnvelope, which supplies the page options. It captures locals by
  // reference, so it must not outlive this function.
  auto fetch = [&](tarnhold::ListOptions* page, const auto& keep) {
    tarnhold::ListRepositoryArtifactsOptions opts;
    // Assigns only the ListOptions base part, so the paging values carry over and Name has to be
    // set on its own.
    static_cast<tarnhold::ListOptions&>(opts) = *page;
    opts.Name = cmd.String("name");
    return tarnhold::ListRepositoryArtifacts(client, repo.Owner, repo.Name, &opts, keep);
  };
  return common::RenderFetchedEnvelope(cmd, &tarnhold::ActionArtifactList::Artifacts, fetch, artifactHeader(),
                                       artifactRow);
}

Result<> runView(cli::Command& cmd) {
  auto [repo, client, id] = TRY(repoSDKAndArtifact(cmd));
  auto found = TRY(tarnhold::GetRepositoryArtifact(client, repo.Owner, repo.Name, id)).Value;
  return common::RenderList(cmd, {artifactHeader(), artifactRow(found)}, found);
}

Result<> runDelete(cli::Command& cmd) {
  auto [repo, client, id] = TRY(repoSDKAndArtifact(cmd));
  // Comes after the id check and before the request, so an unconfirmed delete sends nothing.
  if (!cmd.Bool("yes")) return fail("artifact deletion requires --yes");
  TRY(tarnhold::DeleteRepositoryArtifact(client, repo.Owner, repo.Name, id));
  return common::Success(cmd, "Deleted artifact " + id, deletedPayload{id});
}

Result<> runDownload(cli::Command& cmd) {
  auto [repo, client, id] = TRY(repoSDKAndArtifact(cmd));
  // Opened once the id is known but before the request is made, so a 404 still leaves an empty
  // file behind.
  auto dest = TRY(flags::OpenDownloadDestination(cmd.String("output-file"), common::Writer(cmd)));
  auto downloaded = cmd.Bool("raw")
                        ? tarnhold::DownloadRepositoryArtifactZipRaw(client, repo.Owner, repo.Name, id, &dest->stream())
                        : tarnhold::DownloadRepositoryArtifactZip(client, repo.Owner, repo.Name, id, &dest->stream());
  // The download's error is the one reported; the result of close is dropped so that it cannot
  // replace it.
  if (!downloaded) {
    (void)dest->close();
    return std::unexpected(std::move(downloaded).error());
  }
  // The last bytes of a buffered destination fail only here (a full disk).
  return dest->close();
}

std::vector<cli::Flag> listFlags() {
  auto list = flags::PaginationFlags();
  list.push_back(cli::stringFlag("name", ""));
  return list;
}

// With the default `-` the download goes to the command's own writer. An explicit empty value is
// an error, not a way to ask for the default.
cli::Flag outputFileFlag() { return cli::withDefault(cli::pathFlag("output-file", ""), "-"); }

}  // namespace

std::unique_ptr<cli::Command> Command() {
  // The root tree takes this action away from the group again, so a bare `artifact`
  // prints its help.
  auto group = NewCommand(listing, {.action = runList});
  group->add(NewCommand({.name = "list", .usage = "List artifacts", .flags = listFlags(), .action = runList}));
  group->add(NewCommand({.name = "view", .usage = "View artifact", .argsUsage = "<artifact-id>", .action = runView}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete artifact",
                         .argsUsage = "<artifact-id>",
                         .flags = {cli::boolFlag("yes", "", {"y"})},
                         .action = runDelete}));
  group->add(NewCommand({.name = "download",
                         .usage = "Download artifact zip",
                         .argsUsage = "<artifact-id>",
                         .flags = {outputFileFlag(), cli::boolFlag("raw", "")},
                         .action = runDownload}));
  return group;
}

}  // namespace tarn::commands::artifact
