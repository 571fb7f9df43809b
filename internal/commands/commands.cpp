/*
 * Keeps one constant table of the root command groups, pairing the listing that root help shows
 * with a function that builds the group's tree. NewWithFactory gives the table to a CommandList
 * together with a callback that builds row i when it is asked for, so the callback's index and the
 * order of the rows belong together. The same table is the source of the help categories:
 * rootCategory looks a name up in it, and categorize writes the answer into commands that are
 * already built. Moving a row therefore changes the order of the root help, and changing its
 * category changes both paths at once.
 */
#include "internal/commands/commands.hpp"

#include <string>

#include "internal/commands/actions/actions.hpp"
#include "internal/commands/alias/alias.hpp"
#include "internal/commands/api/api.hpp"
#include "internal/commands/artifact/artifact.hpp"
#include "internal/commands/auth/auth.hpp"
#include "internal/commands/browse/browse.hpp"
#include "internal/commands/config/config.hpp"
#include "internal/commands/email/email.hpp"
#include "internal/commands/favorite/favorite.hpp"
#include "internal/commands/issue/issue.hpp"
#include "internal/commands/label/label.hpp"
#include "internal/commands/lectoria/lectoria.hpp"
#include "internal/commands/meta/meta.hpp"
#include "internal/commands/org/org.hpp"
#include "internal/commands/pages/pages.hpp"
#include "internal/commands/project/project.hpp"
#include "internal/commands/pull/pull.hpp"
#include "internal/commands/reference/reference.hpp"
#include "internal/commands/release/release.hpp"
#include "internal/commands/repo/repo.hpp"
#include "internal/commands/runner/runner.hpp"
#include "internal/commands/secret/secret.hpp"
#include "internal/commands/team/team.hpp"
#include "internal/commands/user/user.hpp"
#include "internal/commands/variable/variable.hpp"
#include "internal/commands/versioncmd/versioncmd.hpp"
#include "internal/commands/webhook/webhook.hpp"
#include "internal/commands/whoami/whoami.hpp"

namespace tarn::commands {

namespace {

namespace cli = platform::cli;
using Factory = std::shared_ptr<cmdutil::Factory>;
using Maker = std::unique_ptr<cli::Command> (*)(const Factory&);

// Views of string literals, which last for the whole run, so listings and results of rootCategory
// can hold them without owning a copy.
constexpr std::string_view core = "CORE COMMANDS";
constexpr std::string_view automation = "AUTOMATION COMMANDS";
constexpr std::string_view additional = "ADDITIONAL COMMANDS";

// A group's own listing in a root category.
constexpr cli::Listing in(std::string_view category, cli::Listing listing) {
  // The listing was passed by value, so the category is set on a copy and the constant declared by
  // the group stays as it is. A category that the group set itself is replaced.
  listing.category = category;
  return listing;
}

// What the root's listing shows of a group, and how to make the group. A run makes only the
// groups it reaches, so `tarn --version` pays for none of the ~700 commands below them.
struct RootGroup {
  cli::Listing listing;
  // A plain function pointer, to which the lambdas in the table convert because they capture
  // nothing. A maker that needs more than the factory has to get it through the factory, since a
  // capturing lambda would not compile here.
  Maker make;
};

// In root-help order. Browse, repo, pr and release are given the command factory.
constexpr RootGroup groups[] = {
    {in(core, auth::listing), [](const Factory&) { return auth::Command(); }},
    {in(core, config::listing), [](const Factory&) { return config::Command(); }},
    {in(core, alias::listing), [](const Factory&) { return alias::Command(); }},
    {in(core, versioncmd::listing), [](const Factory&) { return versioncmd::Command(); }},
    {in(core, whoami::listing), [](const Factory&) { return whoami::Command(); }},
    {in(core, browse::listing), [](const Factory& f) { return browse::CommandWithFactory(f); }},
    {in(additional, user::listing), [](const Factory&) { return user::Command(); }},
    {in(additional, email::listing), [](const Factory&) { return email::Command(); }},
    {in(core, repo::listing), [](const Factory& f) { return repo::CommandWithFactory(f); }},
    {in(core, pull::listing), [](const Factory& f) { return pull::CommandWithFactory(f); }},
    {in(core, issue::listing), [](const Factory&) { return issue::Command(); }},
    {in(core, project::listing), [](const Factory&) { return project::Command(); }},
    {in(core, label::listing), [](const Factory&) { return label::Command(); }},
    {in(core, release::listing), [](const Factory& f) { return release::CommandWithFactory(f); }},
    {in(automation, actions::runListing), [](const Factory&) { return actions::RunCommand(); }},
    {in(automation, actions::workflowListing), [](const Factory&) { return actions::WorkflowCommand(); }},
    {in(automation, artifact::listing), [](const Factory&) { return artifact::Command(); }},
    {in(automation, secret::listing), [](const Factory&) { return secret::Command(); }},
    {in(automation, variable::listing), [](const Factory&) { return variable::Command(); }},
    {in(automation, runner::listing), [](const Factory&) { return runner::Command(); }},
    {in(additional, org::listing), [](const Factory&) { return org::Command(); }},
    {in(additional, team::listing), [](const Factory&) { return team::Command(); }},
    {in(additional, favorite::listing), [](const Factory&) { return favorite::Command(); }},
    {in(automation, pages::listing), [](const Factory&) { return pages::Command(); }},
    {in(automation, webhook::listing), [](const Factory&) { return webhook::Command(); }},
    {in(additional, lectoria::listing), [](const Factory&) { return lectoria::Command(); }},
    {in(additional, reference::listing), [](const Factory&) { return reference::Command(); }},
    {in(additional, meta::listing), [](const Factory&) { return meta::Command(); }},
    {in(additional, api::listing), [](const Factory&) { return api::Command(); }},
};

}  // namespace

std::string_view rootCategory(std::string_view name) {
  for (const RootGroup& group : groups) {
    // The comparison is exact and case-sensitive: "issue" gives CORE COMMANDS, while "Issue"
    // matches no row and ends at the empty view below.
    if (group.listing.name == name) return group.listing.category;
  }
  return {};
}

CommandList NewWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  CommandList list;
  // The callback takes over the shared pointer, so the factory stays alive for as long as the list
  // keeps the callback, which may run long after this function has returned. The table needs no
  // capture because it has static storage. The index i is the position in the span given here, so
  // both must refer to the same array.
  list.addListed(std::span(groups), [factory = std::move(factory)](size_t i) { return groups[i].make(factory); });
  categorize(list);
  return list;
}

void categorize(CommandList& commands) {
  // A listed command's category is its listing's, which this table gives.
  for (const cli::Subcommand& command : commands) {
    // made() is null for an entry that is still only listed, so this loop does not build a group
    // just to label it. A built command gets its own copy of the text, and one whose name has no
    // row loses the category it had.
    if (cli::Command* made = command.made()) made->category = std::string(rootCategory(made->name));
  }
}

}  // namespace tarn::commands
