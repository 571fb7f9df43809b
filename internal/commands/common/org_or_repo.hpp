// Commands of a resource kept in a repository or, with --org, in an organisation (secrets,
// variables): the steps their actions share, in the order the user meets their errors. Each
// group gives its own messages and, per operation, its library call in both scopes.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "tarnhold/client.hpp"

namespace tarn::commands::common {

// --org; a non-empty value, as typed, selects the organisation scope.
platform::cli::Flag orgScopeFlag();

// Where a command works, and the client for it.
struct OrgOrRepoTarget {
  tarnhold::Client Client;
  std::string Org;      // empty in the repository scope
  flags::RepoRef Repo;  // empty in the organisation scope

  // One operation in both scopes: `inRepo(client, owner, name, args...)` or
  // `inOrg(client, org, args...)`.
  template <class InRepo, class InOrg, class... Args>
  auto call(InRepo inRepo, InOrg inOrg, Args&&... args) const {
    if (Org.empty()) return inRepo(Client, Repo.Owner, Repo.Name, std::forward<Args>(args)...);
    return inOrg(Client, Org, std::forward<Args>(args)...);
  }
};

// The messages that tell one resource's commands apart.
struct OrgOrRepoMessages {
  std::string_view NameRequired;      // no name argument
  std::string_view DeletionNeedsYes;  // delete without --yes
  std::string_view Deleted;           // the success message of delete, before the name
  std::string_view DryRunInOrg;       // set --dry-run in the organisation scope
};

class OrgOrRepo {
 public:
  constexpr explicit OrgOrRepo(OrgOrRepoMessages messages) : messages_(messages) {}

  // The client first, so a missing token comes before everything else; then, in the
  // repository scope, the repository.
  platform::Result<OrgOrRepoTarget> target(const platform::cli::Command& command) const;
  // The first positional argument, as typed; the organisation scope has no offset either.
  platform::Result<std::string> name(const platform::cli::Command& command) const;

  // A repository list refuses positional arguments; an organisation list ignores them.
  template <class Envelope, class Items, class Rows, class InRepo, class InOrg>
  platform::Result<> list(platform::cli::Command& command, Items Envelope::*items, Rows rows, InRepo inRepo,
                          InOrg inOrg) const {
    auto at = TRY(target(command));
    if (at.Org.empty()) TRY(RequireNoArgs(command));
    auto all = TRY(FetchEnvelope(command, items, [&](tarnhold::ListOptions* page) { return at.call(inRepo, inOrg, page); }));
    return RenderList(command, rows(all.*items), all);
  }

  template <class Rows, class InRepo, class InOrg>
  platform::Result<> get(const platform::cli::Command& command, Rows rows, InRepo inRepo, InOrg inOrg) const {
    auto at = TRY(target(command));
    const std::string named = TRY(name(command));
    auto reply = TRY(at.call(inRepo, inOrg, named));
    return RenderList(command, rows(reply.Value), reply.Value);
  }

  // Under --dry-run, `preview` of the repository request, with no client (refused in the
  // organisation scope); otherwise `apply` to the target.
  template <class Preview, class Apply>
  platform::Result<> set(platform::cli::Command& command, Preview preview, Apply apply) const {
    if (DryRun(command)) {
      TRY(refuseDryRunInOrg(command));
      return preview(command);
    }
    return apply(TRY(target(command)));
  }

  template <class InRepo, class InOrg>
  platform::Result<> remove(const platform::cli::Command& command, InRepo inRepo, InOrg inOrg) const {
    auto at = TRY(target(command));
    const std::string named = TRY(name(command));
    TRY(requireYes(command));
    TRY(at.call(inRepo, inOrg, named));
    return Success(command, std::string(messages_.Deleted) + named, statusPayload{});
  }

 private:
  platform::Result<> refuseDryRunInOrg(const platform::cli::Command& command) const;
  platform::Result<> requireYes(const platform::cli::Command& command) const;

  OrgOrRepoMessages messages_;
};

}  // namespace tarn::commands::common
