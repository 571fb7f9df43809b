// The services a command may use beside the client, as replaceable functions, so that the
// commands that use git, the browser or raw HTTP can run against substitutes in tests.
// An unset field falls back to its default, so a zero Factory behaves like NewFactory's.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "internal/auth/credentials.hpp"
#include "internal/client/client.hpp"
#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/http/http.hpp"
#include "platform/process/process.hpp"
#include "tarnhold/client.hpp"

namespace tarn::cmdutil {

using ClientBuilder = std::function<platform::Result<client::Built>(const client::Options&)>;
using BrowserOpener = std::function<platform::Result<>(const std::string& url)>;
// `environment` changes what git inherits (empty: our environment unchanged).
using GitRunner = std::function<platform::Result<>(const platform::cli::Command& command,
                                                   const std::vector<std::string>& args,
                                                   const platform::process::Environment& environment)>;
// With a body handler the final answer's body goes to it as it arrives (a download in flat
// memory); without one it is collected in the response.
using HTTPDoer = std::function<platform::Result<platform::http::Response>(
    platform::http::Request, const platform::http::BodyHandler&)>;

struct Factory {
  cmdutil::ClientBuilder NewClient;
  cmdutil::BrowserOpener BrowserOpener;
  cmdutil::GitRunner GitRunner;
  cmdutil::HTTPDoer HTTPDo;
  flags::GitRepositoryResolver CurrentRepository;

  // A client for the global --config, --login and --base-url values, user agent "tarn".
  platform::Result<client::Built> SDKWithCredentials(const platform::cli::Command& command) const;
  platform::Result<tarnhold::Client> SDK(const platform::cli::Command& command) const;

  // The command's own writer, else its root's, else the process's stream.
  std::ostream& Writer(const platform::cli::Command& command) const;
  std::ostream& ErrWriter(const platform::cli::Command& command) const;

  // Repository resolution with CurrentRepository as the fallback.
  platform::Result<flags::ResolvedRepo> ResolveRepo(const platform::cli::Command& command) const;
  platform::Result<flags::ResolvedRepo> ResolveExplicitRepo(const platform::cli::Command& command) const;
  platform::Result<flags::ResolvedRepo> ResolveRepoContext(const platform::cli::Command& command) const;

  platform::Result<platform::http::Response> Do(platform::http::Request request,
                                                const platform::http::BodyHandler& onBody = {}) const;
  // Refuses anything but an http or https URL before the opener sees it.
  platform::Result<> OpenURL(const std::string& url) const;
  // The same after the notice "Opening %s in your browser." on ErrWriter; a refused URL
  // gets no notice.
  platform::Result<> OpenInBrowser(const platform::cli::Command& command, const std::string& url) const;
  platform::Result<> RunGit(const platform::cli::Command& command, const std::vector<std::string>& args,
                            const platform::process::Environment& environment = {}) const;
};

Factory NewFactory();

// git from the search path with the command's streams; "git %v: %w" on failure.
platform::Result<> defaultRunGit(const platform::cli::Command& command, const std::vector<std::string>& args,
                                 const platform::process::Environment& environment = {});

// For git working in a repository of its own (a scratch clone): the variables that would
// point it at the user's repository instead, those `git rev-parse --local-env-vars` lists,
// left out; the user's own settings (GIT_CONFIG_PARAMETERS, GIT_CONFIG_COUNT) kept.
platform::process::Environment OtherRepositoryEnvironment();

// The options every command's client is built with.
client::Options clientOptions(const platform::cli::Command& command);

}  // namespace tarn::cmdutil
