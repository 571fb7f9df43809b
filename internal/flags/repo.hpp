// Which repository a command works on: an explicit owner/repo argument, else --repo/-R
// (TARNHOLD_REPO) with the hidden --owner, else the origin remote of the git working copy.
// Sources that disagree are errors; nothing is silently overridden.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/cli/command.hpp"
#include "platform/error.hpp"

namespace tarn::flags {

struct RepoRef {
  std::string Owner;
  std::string Name;

  // "owner/name", or "" when either part is empty.
  std::string String() const;
};

// The fallback source when no argument or flag names the repository.
using GitRepositoryResolver = std::function<platform::Result<RepoRef>()>;

// A resolved repository and how many positional arguments it took (1 when an explicit
// argument named it, else 0), so the command reads its remaining arguments after it.
struct ResolvedRepo {
  RepoRef Repo;
  size_t Offset = 0;
};

// The detector used when no resolver is given; replaceable so tests need no git.
extern GitRepositoryResolver defaultRepositoryDetector;

platform::Result<ResolvedRepo> ResolveRepo(const platform::cli::Command& command);
platform::Result<ResolvedRepo> ResolveRepoWith(const platform::cli::Command& command,
                                               const GitRepositoryResolver& resolver);
platform::Result<ResolvedRepo> ResolveRepoContext(const platform::cli::Command& command);
platform::Result<ResolvedRepo> ResolveRepoContextWith(const platform::cli::Command& command,
                                                      const GitRepositoryResolver& resolver);
// Also takes the command's first positional argument as owner/repo.
platform::Result<ResolvedRepo> ResolveExplicitRepo(const platform::cli::Command& command);
platform::Result<ResolvedRepo> ResolveExplicitRepoWith(const platform::cli::Command& command,
                                                       const GitRepositoryResolver& resolver);

// Reconciles an owner/repo argument with the owner and repo flag values.
platform::Result<RepoRef> ParseRepo(std::string_view argument, std::string_view owner,
                                    std::string_view repo);
platform::Result<RepoRef> parseRepoRef(std::string_view text);

// The owner and name of `git config --get remote.origin.url` in the current directory.
platform::Result<RepoRef> DetectCurrentGitRepository();
platform::Result<RepoRef> parseRemoteURL(std::string_view text);
platform::Result<RepoRef> parseRemotePath(std::string_view path);

}  // namespace tarn::flags
