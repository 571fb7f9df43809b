/*
 * Manages webhooks of the account, an organisation or a repository. All five subcommands share one
 * action, made by run() for an operation name. It first resolves flags and arguments into a
 * target, then either renders a preview or builds a client and lets the target choose the matching
 * service call. The target's methods test their scope in the same order, so the preview and the
 * real call address the same collection.
 */
#include "internal/commands/webhook/webhook.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/http/url.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/hooks.hpp"

namespace tarn::commands::webhook {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;
using tarnhold::Webhook;

namespace {

// What a deletion prints as JSON, since there is no webhook left to show.
struct deletedPayload {
  int64_t HookID = 0;
};

constexpr auto jsonFields(const deletedPayload*) {
  using namespace platform::json;
  return fields("deletedPayload", field("hook_id", &deletedPayload::HookID, Written::Always));
}

// Which webhook collection a command addresses: the account, an organisation or a
// repository, in that order.
struct target {
  // The scope is encoded by which fields are filled: forUser first, then a non-empty orgName, else
  // the repository pair. resolveTarget fills the pair just for that last case.
  bool forUser = false;
  std::string orgName;
  std::string repoOwner;
  std::string repoName;
  // Zero means that no single webhook is meant, as for list and create; resolveTarget accepts ids
  // from 1 up.
  int64_t hookID = 0;

  // The scope tests here are repeated in the methods below and in preview. A new scope has to be
  // added to each of them, in the same order.
  Result<tarnhold::Reply<platform::json::List<Webhook>>> list(const tarnhold::Client& c, tarnhold::ListOptions* opts,
                                                              const platform::json::KeepEntries<Webhook>& keep) const {
    if (forUser) return tarnhold::ListUserWebhooks(c, opts, keep);
    if (!orgName.empty()) return tarnhold::ListOrganizationWebhooks(c, orgName, opts, keep);
    return tarnhold::ListRepositoryWebhooks(c, repoOwner, repoName, opts, keep);
  }
  Result<tarnhold::Reply<Webhook>> create(const tarnhold::Client& c, const tarnhold::CreateWebhookOption& o) const {
    if (forUser) return tarnhold::CreateUserWebhook(c, o);
    if (!orgName.empty()) return tarnhold::CreateOrganizationWebhook(c, orgName, o);
    return tarnhold::CreateRepositoryWebhook(c, repoOwner, repoName, o);
  }
  Result<tarnhold::Reply<Webhook>> get(const tarnhold::Client& c) const {
    if (forUser) return tarnhold::GetUserWebhook(c, hookID);
    if (!orgName.empty()) return tarnhold::GetOrganizationWebhook(c, orgName, hookID);
    return tarnhold::GetRepositoryWebhook(c, repoOwner, repoName, hookID);
  }
  Result<tarnhold::Reply<Webhook>> update(const tarnhold::Client& c, const tarnhold::UpdateWebhookOption& o) const {
    if (forUser) return tarnhold::UpdateUserWebhook(c, hookID, o);
    if (!orgName.empty()) return tarnhold::UpdateOrganizationWebhook(c, orgName, hookID, o);
    return tarnhold::UpdateRepositoryWebhook(c, repoOwner, repoName, hookID, o);
  }
  Result<tarnhold::Response> remove(const tarnhold::Client& c) const {
    if (forUser) return tarnhold::DeleteUserWebhook(c, hookID);
    if (!orgName.empty()) return tarnhold::DeleteOrganizationWebhook(c, orgName, hookID);
    return tarnhold::DeleteRepositoryWebhook(c, repoOwner, repoName, hookID);
  }

  // Describes the request without sending it. Deleting hook 12 of organisation acme gives the path
  // /orgs/acme/hooks/12, while a create stops at /orgs/acme/hooks.
  common::DryRunPreview preview(const std::string& op, const std::string& method,
                                platform::json::RawJSON body) const {
    common::DryRunPreview p{.DryRun = true, .Command = "webhook " + op, .Method = method, .Body = std::move(body)};
    if (forUser) {
      p.Path = "/user/hooks";
    } else if (!orgName.empty()) {
      p.Path = "/orgs/" + platform::http::pathSegmentEscape(orgName) + "/hooks";
    } else {
      // Owner and name are escaped one by one, so that the slash between them remains a separator.
      p.Path = "/repos/" + platform::http::pathSegmentEscape(repoOwner) + "/" +
               platform::http::pathSegmentEscape(repoName) + "/hooks";
      // The repository is named in the preview for this scope alone.
      p.Repo = common::DryRunRepoFromRef({repoOwner, repoName});
    }
    if (hookID != 0) p.Path += "/" + std::to_string(hookID);
    return p;
  }
};

bool takesHookID(const std::string& op) { return op == "view" || op == "edit" || op == "delete"; }

// Checks run from cheap to costly: scope flags, then arguments, then the repository. A wrong hook
// id is thus reported before a repository that cannot be resolved.
Result<target> resolveTarget(cli::Command& cmd, const std::string& op) {
  target t{.forUser = cmd.Bool("user"), .orgName = platform::text::trimSpace(cmd.String("org"))};
  // Asks whether the flag was given, not whether it has text. Otherwise `--org ""` would quietly
  // fall through to the repository.
  if (cmd.IsSet("org")) {
    if (t.orgName.empty()) return fail("--org requires an organization name");
    if (t.forUser) return fail("select either --user or --org");
  }
  if (takesHookID(op)) {
    // Any argument count but one gives an empty optional, the same as text that is not a number,
    // so a single message covers both. The test for emptiness must precede the dereference.
    auto id = cmd.NArg() == 1 ? platform::text::parseInt64(cmd.Arg(0)) : std::nullopt;
    if (!id || *id < 1) return fail("exactly one positive hook id is required");
    t.hookID = *id;
  } else {
    TRY(common::RequireNoArgs(cmd));
  }
  // Reached by neither --user nor --org, so those two work where no repository can be found.
  if (t.orgName.empty() && !t.forUser) {
    auto resolved = TRY(flags::ResolveRepo(cmd));
    t.repoOwner = resolved.Repo.Owner;
    t.repoName = resolved.Repo.Name;
  }
  return t;
}

// Blank and empty items are dropped.
platform::json::List<std::string> splitCSV(const std::string& text) {
  // No text gives a null list, which differs from an empty one: " , " yields a list that is
  // present but has no items. "push, ,pull" yields push and pull.
  if (text.empty()) return std::nullopt;
  std::vector<std::string> items;
  for (const auto& piece : platform::text::split(text, ",")) {
    std::string item = platform::text::trimSpace(piece);
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

tarnhold::WebhookConfig webhookConfig(const cli::Command& cmd) {
  return {.URL = cmd.String("url"), .ContentType = cmd.String("content-type"), .HTTPMethod = cmd.String("http-method")};
}

// The order of the headings has to match the cells built in hookRow.
const std::vector<std::string>& hookHeader() {
  static const std::vector<std::string> header{"ID", "ACTIVE", "EVENTS", "URL", "SCOPE", "INHERITED"};
  return header;
}

// Events and config may be absent from a webhook; their cells are then blank instead of being read
// through an empty optional.
std::vector<std::string> hookRow(const Webhook& h) {
  return {std::to_string(h.ID), h.Active ? "true" : "false", h.Events ? platform::text::join(*h.Events, ",") : "",
          h.Config ? h.Config->URL : "", h.Scope, h.IsInherited ? "true" : "false"};
}

// View, create and edit all end here, so the changed webhook is shown in the same form as a viewed
// one.
Result<> view(cli::Command& cmd, const Webhook& hook) {
  return common::RenderList(cmd, {hookHeader(), hookRow(hook)}, hook);
}

// Returns the action for one operation. The name is captured by value because the action outlives
// this call.
cli::Action run(std::string op) {
  return [op](cli::Command& cmd) -> Result<> {
    const target t = TRY(resolveTarget(cmd, op));
    const bool dryRun = op != "list" && op != "view" && common::DryRun(cmd);  // only these lack --dry-run
    // Stays empty during a preview, which therefore needs no token. Each `*client` below is
    // reached only when dryRun is false: list and view have no preview, and the other operations
    // return theirs first.
    std::optional<tarnhold::Client> client;
    if (!dryRun) {
      // Confirmation is asked for before the client is built, and not at all for a preview.
      if (op == "delete" && !cmd.Bool("yes")) return fail("webhook deletion requires --yes");
      client = TRY(common::SDK(cmd));
    }
    if (op == "list") {
      // Called with the options of the page to fetch; the target adds the scope.
      auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
        return common::pageOf(t.list(*client, &opts, keep));
      };
      return common::RenderFetchedList(cmd, fetch, hookHeader(), hookRow);
    }
    if (op == "view") return view(cmd, TRY(t.get(*client)).Value);
    if (op == "create") {
      tarnhold::CreateWebhookOption body;
      body.Events = splitCSV(cmd.String("events"));
      body.Config = webhookConfig(cmd);
      // A new webhook has its active state set explicitly. The flag defaults to true, so it takes
      // --active=false to create one that is switched off.
      body = body.WithActive(cmd.Bool("active"));
      if (dryRun) return common::RenderDryRun(cmd, t.preview(op, "POST", TRY(common::dryRunBody(body))));
      return view(cmd, TRY(t.create(*client, body)).Value);
    }
    if (op == "edit") {
      tarnhold::UpdateWebhookOption body;
      body.Events = splitCSV(cmd.String("events"));
      // Copied only when given. The flag's default is true, so reading it regardless would switch
      // on a disabled webhook whenever something else was edited.
      if (cmd.IsSet("active")) body.Active = cmd.Bool("active");
      // Without any of the three flags the config stays unset, and an edit of the events alone
      // carries none.
      if (cmd.IsSet("url") || cmd.IsSet("content-type") || cmd.IsSet("http-method")) body.Config = webhookConfig(cmd);
      if (dryRun) return common::RenderDryRun(cmd, t.preview(op, "PATCH", TRY(common::dryRunBody(body))));
      return view(cmd, TRY(t.update(*client, body)).Value);
    }
    // Whatever was not handled above is treated as a deletion, so a new operation needs its own
    // branch before this point.
    if (dryRun) return common::RenderDryRun(cmd, t.preview(op, "DELETE", {}));
    TRY(t.remove(*client));
    // The answer to the deletion is not used; the id shown comes from the command line.
    return common::Success(cmd, "Deleted webhook", deletedPayload{t.hookID});
  };
}

// Makes a new list for each caller, which then adds to it or moves it into its command.
std::vector<cli::Flag> scopeFlags() {
  return {cli::boolFlag("user", "select the authenticated user's webhooks, overriding repository context"),
          cli::stringFlag("org", "select an organization's webhooks, overriding repository context")};
}

std::vector<cli::Flag> webhookFlags() {
  auto list = scopeFlags();
  list.push_back(cli::stringFlag("url", ""));
  list.push_back(cli::stringFlag("content-type", ""));
  list.push_back(cli::stringFlag("http-method", ""));
  list.push_back(cli::stringFlag("events", "comma-separated events"));
  auto active = cli::boolFlag("active", "");
  // The default is given as text. Create relies on it, while edit looks at whether the flag was
  // set.
  active.defaultValue = "true";
  list.push_back(std::move(active));
  list.push_back(flags::DryRun());
  return list;
}

}  // namespace

// The names passed to run() must be those it compares against, and takesHookID decides from them
// which commands expect a hook id.
std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {});
  auto listFlags = scopeFlags();
  for (auto& f : flags::PaginationFlags()) listFlags.push_back(std::move(f));
  auto deleteFlags = scopeFlags();
  // -y is the short form. The flag is merely declared here; run() enforces it.
  deleteFlags.push_back(cli::boolFlag("yes", "", {"y"}));
  deleteFlags.push_back(flags::DryRun());
  group->add(NewCommand({.name = "list", .usage = "List webhooks", .flags = std::move(listFlags), .action = run("list")}));
  group->add(NewCommand(
      {.name = "view", .usage = "View webhook", .argsUsage = "<hook-id>", .flags = scopeFlags(), .action = run("view")}));
  group->add(NewCommand({.name = "create", .usage = "Create webhook", .flags = webhookFlags(), .action = run("create")}));
  group->add(NewCommand(
      {.name = "edit", .usage = "Edit webhook", .argsUsage = "<hook-id>", .flags = webhookFlags(), .action = run("edit")}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete webhook",
                         .argsUsage = "<hook-id>",
                         .flags = std::move(deleteFlags),
                         .action = run("delete")}));
  return group;
}

}  // namespace tarn::commands::webhook
