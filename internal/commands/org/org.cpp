/*
 * Builds the org command group and the actions behind its five subcommands. Each action checks its
 * arguments first, then builds the service client, makes its call and hands the result to a shared
 * renderer that chooses between table and JSON. The paged lists pass the renderer a fetch function
 * instead of finished data, so one command can span several requests. A failing step returns its
 * error through TRY before later steps run.
 */
#include "internal/commands/org/org.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "tarnhold/orgs.hpp"

namespace tarn::commands::org {

namespace cli = platform::cli;
using common::NewCommand;
using common::givenExactly;
using common::withPaging;
using platform::fail;
using platform::Result;

namespace {

// JSON form of the membership answer; the plain text form is passed separately as true or false.
struct memberPayload {
  bool Member = false;
};

constexpr auto jsonFields(const memberPayload*) {
  using namespace platform::json;
  // Always writing the field matters because false is a real answer here: a non-member must give
  // {"member":false}, not an empty object.
  return fields("memberPayload", field("member", &memberPayload::Member, Written::Always));
}

// Shared argument check for the commands that take one organization. An empty argument is refused
// like a missing one, but blanks are not trimmed, so " acme " passes through unchanged.
Result<std::string> oneOrganization(const cli::Command& cmd) {
  if (!givenExactly(cmd, 1)) return fail("exactly one organization is required");
  return cmd.Arg(0);
}

using common::pageOf;

Result<> runList(cli::Command& cmd) {
  // Arguments are checked before the client is built, so a stray argument is reported even when no
  // token is configured.
  TRY(common::RequireNoArgs(cmd));
  const auto client = TRY(common::SDK(cmd));
  // Receives one page's options by value, so the address handed to the SDK points at this call's
  // own copy. The keep argument is passed on untouched, and pageOf adapts the answer for the
  // renderer.
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    return pageOf(tarnhold::ListUserOrganizations(client, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"LOGIN", "NAME", "DESCRIPTION", "URL"}, [](const tarnhold::Organization& o) {
    return std::vector<std::string>{o.Login, o.FullName, o.Description, o.HTMLURL};
  });
}

Result<> runMemberships(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  const auto client = TRY(common::SDK(cmd));
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    return pageOf(tarnhold::ListUserOrganizationMemberships(client, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"ORGANIZATION", "USER", "ROLE", "STATE"},
                                   [](const tarnhold::OrganizationMembership& m) {
                                     // The organization and the user may be missing from an entry,
                                     // so each is tested before use and gives an empty cell
                                     // instead of a null access.
                                     return std::vector<std::string>{m.Organization ? m.Organization->Login : "",
                                                                     m.User ? m.User->Login : "", m.Role, m.State};
                                   });
}

Result<> runRepos(cli::Command& cmd) {
  const std::string org = TRY(oneOrganization(cmd));
  const auto client = TRY(common::SDK(cmd));
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::ListOrganizationRepositoriesOptions o;
    // Copies the page settings into the base part of the larger options, leaving the three filters
    // to be set below. Without it the page and page size chosen by the renderer would be lost.
    static_cast<tarnhold::ListOptions&>(o) = opts;
    // The filters are sent as typed, with no check of their values here; one that is not given
    // stays empty and is left out of the query.
    o.Type = cmd.String("type");
    o.Sort = cmd.String("sort");
    o.Direction = cmd.String("direction");
    return pageOf(tarnhold::ListOrganizationRepositories(client, org, &o, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"NAME", "VISIBILITY", "DEFAULT BRANCH"}, [](const tarnhold::Repository& r) {
    return std::vector<std::string>{r.Name, r.Visibility, r.DefaultBranch};
  });
}

Result<> runIssueTypes(cli::Command& cmd) {
  const std::string org = TRY(oneOrganization(cmd));
  const auto client = TRY(common::SDK(cmd));
  // Fetched whole in a single call, which is why this command has no paging flags and builds its
  // rows directly instead of passing a fetch function.
  const auto types = TRY(tarnhold::ListOrganizationIssueTypes(client, org)).Value;
  auto rows = common::rowsOf({"ID", "CODE", "NAME", "COLOR"}, types, [](const tarnhold::IssueType& t) {
    return std::vector<std::string>{std::to_string(t.ID), t.Code, t.Name, t.Color};
  });
  // The rows serve the table, and the items themselves serve the JSON, which can therefore hold
  // more than the four columns.
  return common::RenderList(cmd, rows, common::itemsOf(types));
}

Result<> runIsMember(cli::Command& cmd) {
  if (!givenExactly(cmd, 2)) return fail("exactly one organization and username are required");
  const auto client = TRY(common::SDK(cmd));
  // A 404 from the service arrives here as false rather than as an error, so a non-member is a
  // successful answer; other failures, such as a 500, are returned by TRY.
  const bool member = TRY(tarnhold::IsOrganizationMember(client, cmd.Arg(0), cmd.Arg(1))).Value;
  return common::Success(cmd, member ? "true" : "false", memberPayload{member});
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  // Name and usage come from the shared listing constant, so the group and the root's listing
  // cannot disagree. The caller owns the returned tree.
  auto group = NewCommand(listing, {});
  group->add(NewCommand({.name = "list",
                         .usage = "List organizations the authenticated user belongs to",
                         .flags = withPaging(),
                         .action = runList}));
  group->add(NewCommand({.name = "memberships",
                         .usage = "List the authenticated user's organization memberships",
                         .flags = withPaging(),
                         .action = runMemberships}));
  group->add(NewCommand({.name = "repos",
                         .usage = "List organization repositories",
                         .argsUsage = "<org>",
                         .flags = withPaging({cli::stringFlag("type", ""), cli::stringFlag("sort", ""),
                                              cli::stringFlag("direction", "")}),
                         .action = runRepos}));
  group->add(NewCommand({.name = "issue-types",
                         .usage = "List organization issue types",
                         .argsUsage = "<org>",
                         .action = runIssueTypes}));
  group->add(NewCommand({.name = "is-member",
                         .usage = "Check organization membership",
                         .argsUsage = "<org> <username>",
                         .action = runIsMember}));
  return group;
}

}  // namespace tarn::commands::org
