#include "internal/cmdutil/factory.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "internal/browser/browser.hpp"
#include "internal/flags/flags.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/test_home.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/standin/standin.hpp"

namespace tarn::cmdutil {
namespace {

namespace stdfs = std::filesystem;
using platform::Result;
using platform::cli::Command;

using testsupport::EnvGuard;

// `tarn act <args>` on a tree with the global flags; the root's writers are captured.
struct Tree {
  Command root;
  std::ostringstream out, err;

  // The root is rebuilt for each run, so flag values parsed earlier cannot leak into the next one;
  // out and err are not cleared and keep collecting. The action's error comes back through
  // cli::Run, which lets a test check it.
  Result<> run(std::vector<std::string> args, std::function<Result<>(Command&)> action) {
    root = Command{};
    root.name = "tarn";
    root.flags = flags::Global();
    root.out = &out;
    root.err = &err;
    auto act = std::make_unique<Command>();
    act->name = "act";
    act->action = std::move(action);
    root.add(std::move(act));
    // {"-l", "work"} becomes "tarn act -l work": the root's global flags are given after the
    // subcommand.
    args.insert(args.begin(), {"tarn", "act"});
    return platform::cli::Run(root, args, {});
  }
};

// home_ has to stay ahead of dir_, which is initialised from it; members are destroyed in reverse
// order, so the home goes last.
class FactoryTest : public ::testing::Test {
 protected:
  testsupport::TempHome home_;
  stdfs::path dir_ = home_.dir();
  testsupport::NoTarnholdEnv env_;
  EnvGuard path_{"PATH"};
  Tree tree;
};

TEST_F(FactoryTest, SDKPassesTheGlobalFlagsAndNeverAToken) {
  // want lists the options the builder should receive. The blanks in " /x/c.json " must survive,
  // since reading the flag does not trim it, and a flag wins over its variable, as "flag" does
  // over "envlogin".
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<const char*, const char*>> env;
    client::Options want;
  } cases[] = {
      {{}, {}, {.UserAgent = "tarn"}},
      {{"--config", " /x/c.json ", "-l", "work", "--base-url", "https://b/"},
       {},
       {.ConfigPath = " /x/c.json ", .LoginName = "work", .BaseURLOverride = "https://b/",
        .UserAgent = "tarn"}},
      {{},
       {{"TARNHOLD_LOGIN", "envlogin"}, {"TARNHOLD_BASE_URL", "https://env"},
        {"TARNHOLD_TOKEN", "tok"}},
       {.LoginName = "envlogin", .BaseURLOverride = "https://env", .UserAgent = "tarn"}},
      {{"--login", "flag"}, {{"TARNHOLD_LOGIN", "envlogin"}}, {.LoginName = "flag", .UserAgent = "tarn"}},
  };
  for (const auto& c : cases) {
    for (const auto& [k, v] : c.env) ::setenv(k, v, 1);
    std::optional<client::Options> seen;
    Factory f;
    // Records the options and returns an empty Built, so neither credentials nor a network are
    // involved.
    f.NewClient = [&](const client::Options& o) -> Result<client::Built> {
      seen = o;
      return client::Built{};
    };
    ASSERT_TRUE(tree.run(c.args, [&](Command& cmd) -> Result<> {
      TRY(f.SDKWithCredentials(cmd));
      return {};
    }));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->ConfigPath, c.want.ConfigPath);
    EXPECT_EQ(seen->LoginName, c.want.LoginName);
    EXPECT_EQ(seen->BaseURLOverride, c.want.BaseURLOverride);
    // Holds even in the row that sets TARNHOLD_TOKEN: the variable is read during credential
    // resolution, not passed on as an override.
    EXPECT_EQ(seen->TokenOverride, "");
    EXPECT_EQ(seen->UserAgent, "tarn");
    EXPECT_EQ(seen->HTTPClient, nullptr);
    EXPECT_EQ(seen->DebugOut, nullptr);
    // Each row's variables are removed before the next row runs, or they would act as its
    // defaults.
    for (const auto& [k, v] : c.env) ::unsetenv(k);
  }
}

TEST_F(FactoryTest, ZeroFactoryBuildsTheRealClient) {
  ::setenv("TARNHOLD_TOKEN", " tok ", 1);
  Factory zero;
  auto made = NewFactory();
  for (const Factory* f : {&zero, &made}) {
    std::optional<auth::Credentials> creds;
    ASSERT_TRUE(tree.run({"--base-url", "https://api.example/"}, [&](Command& cmd) -> Result<> {
      creds = TRY(f->SDKWithCredentials(cmd)).Credentials;
      TRY(f->SDK(cmd));
      return {};
    }));
    // Resolution has removed the trailing slash from the URL and the blanks around the token.
    EXPECT_EQ(creds->BaseURL, "https://api.example");
    EXPECT_EQ(creds->Token, "tok");
  }
  auto failed = tree.run({"--login", "ghost"}, [&](Command& cmd) -> Result<> {
    TRY(zero.SDK(cmd));
    return {};
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "login \"ghost\" not found");
}

// Flags beat their variables, which beat the file, which beats the built-in endpoint;
// TARNHOLD_TOKEN beats every login's token.
TEST_F(FactoryTest, CredentialPrecedenceThroughTheFlags) {
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the first run reads it.
  std::ofstream(dir_ / "config.json") << R"({"default_login": "work", "logins": [
    {"name": "work", "base_url": "https://work.example", "token": "work-token", "default": true},
    {"name": "home", "base_url": "https://home.example", "token": "home-token"}]})";
  const std::string config = (dir_ / "config.json").string();
  // want is the login, base URL and token joined by blanks, or the error text if the run fails.
  // TARNHOLD_BASE_URL replaces just the address, so that row still ends in "work-token"; a token
  // in the environment does not save an unknown login, as the last row shows.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<const char*, const char*>> env;
    const char* want;
  } cases[] = {
      {{}, {}, "work https://work.example work-token"},
      {{}, {{"TARNHOLD_LOGIN", "home"}}, "home https://home.example home-token"},
      {{"-l", "work"}, {{"TARNHOLD_LOGIN", "home"}}, "work https://work.example work-token"},
      {{}, {{"TARNHOLD_TOKEN", "env-token"}}, "work https://work.example env-token"},
      {{"--login", "home"}, {{"TARNHOLD_TOKEN", "env-token"}}, "home https://home.example env-token"},
      {{}, {{"TARNHOLD_BASE_URL", "https://env.example"}}, "work https://env.example work-token"},
      {{"--base-url", "https://flag.example"}, {{"TARNHOLD_BASE_URL", "https://env.example"}},
       "work https://flag.example work-token"},
      {{"--login", "nobody"}, {{"TARNHOLD_TOKEN", "env-token"}}, "login \"nobody\" not found"},
  };
  Factory zero;
  for (const auto& c : cases) {
    for (const auto& [k, v] : c.env) ::setenv(k, v, 1);
    auto args = c.args;
    // Appended after the row's own flags, so that every row reads the same file.
    args.insert(args.end(), {"--config", config});
    std::string got;
    auto ran = tree.run(args, [&](Command& cmd) -> Result<> {
      auto creds = TRY(zero.SDKWithCredentials(cmd)).Credentials;
      got = creds.LoginName + " " + creds.BaseURL + " " + creds.Token;
      return {};
    });
    EXPECT_EQ(ran ? got : ran.error().message(), c.want);
    for (const auto& [k, v] : c.env) ::unsetenv(k);
  }
  // Without a file and a login, the built-in endpoint.
  ::setenv("TARNHOLD_TOKEN", "env-token", 1);
  // The loop has unset its variables and this run passes no --config, so nothing names a base URL.
  std::string base;
  ASSERT_TRUE(tree.run({}, [&](Command& cmd) -> Result<> {
    base = TRY(zero.SDKWithCredentials(cmd)).Credentials.BaseURL;
    return {};
  }));
  EXPECT_EQ(base, tarnhold::kDefaultBaseURL);
}

TEST_F(FactoryTest, WritersPreferTheCommandsOwn) {
  Factory f;
  std::ostringstream own;
  ASSERT_TRUE(tree.run({}, [&](Command& cmd) -> Result<> {
    f.Writer(cmd) << "to-root-out ";
    f.ErrWriter(cmd) << "to-root-err ";
    // The writer is looked up at each call, so setting it in the middle of an action redirects
    // what follows.
    cmd.out = &own;
    f.Writer(cmd) << "to-own";
    return {};
  }));
  EXPECT_EQ(tree.out.str(), "to-root-out ");
  EXPECT_EQ(tree.err.str(), "to-root-err ");
  EXPECT_EQ(own.str(), "to-own");
}

TEST_F(FactoryTest, ReplacedServicesAreCalled) {
  std::vector<std::string> calls;
  Factory f;
  f.GitRunner = [&](const Command& cmd, const std::vector<std::string>& args,
                    const platform::process::Environment&) -> Result<> {
    calls.push_back("git " + cmd.name + " " + args.at(0));
    return {};
  };
  f.BrowserOpener = [&](const std::string& url) -> Result<> {
    calls.push_back("open " + url);
    return {};
  };
  f.HTTPDo = [&](platform::http::Request req, const platform::http::BodyHandler&) -> Result<platform::http::Response> {
    calls.push_back("http " + req.url);
    return platform::http::Response{.statusCode = 204};
  };
  // Records each detection: the three resolutions below call it once apiece, since no result is
  // cached.
  f.CurrentRepository = [&]() -> Result<flags::RepoRef> {
    calls.push_back("detect");
    return flags::RepoRef{"acme", "tools"};
  };
  ASSERT_TRUE(tree.run({}, [&](Command& cmd) -> Result<> {
    TRY(f.RunGit(cmd, {"status"}));
    TRY(f.OpenURL("https://x"));
    auto resp = TRY(f.Do(platform::http::Request{.url = "https://y"}));
    EXPECT_EQ(resp.statusCode, 204);
    EXPECT_EQ(TRY(f.ResolveRepo(cmd)).Repo.String(), "acme/tools");
    EXPECT_EQ(TRY(f.ResolveRepoContext(cmd)).Repo.String(), "acme/tools");
    EXPECT_EQ(TRY(f.ResolveExplicitRepo(cmd)).Repo.String(), "acme/tools");
    return {};
  }));
  EXPECT_EQ(calls, (std::vector<std::string>{"git act status", "open https://x", "http https://y",
                                             "detect", "detect", "detect"}));

  // The flags and an explicit argument still come first.
  calls.clear();
  // With an explicit "other/web" the fallback is not consulted at all. Offset is 1 because the
  // repository took the first argument, so a command's own arguments start there.
  ASSERT_TRUE(tree.run({"other/web"}, [&](Command& cmd) -> Result<> {
    auto explicitRepo = TRY(f.ResolveExplicitRepo(cmd));
    EXPECT_EQ(explicitRepo.Repo.String(), "other/web");
    EXPECT_EQ(explicitRepo.Offset, 1u);
    return {};
  }));
  EXPECT_TRUE(calls.empty());
}

TEST_F(FactoryTest, ZeroFactoryOpensThroughTheBrowserPackage) {
  // defaultOpener is a global and its replacement captures a local by reference, so it must be
  // restored before this test returns.
  auto saved = browser::defaultOpener;
  std::vector<std::string> opened;
  browser::defaultOpener = [&](const std::string& url) -> Result<> {
    opened.push_back(url);
    return {};
  };
  Factory zero;
  auto made = NewFactory();
  auto a = zero.OpenURL("https://a");
  auto b = made.OpenURL("https://b");
  // With the package's opener cleared, both fall back to the system opener (none on this
  // PATH, so nothing opens) instead of calling an empty function.
  browser::defaultOpener = nullptr;
  ::setenv("PATH", (dir_ / "no-opener").string().c_str(), 1);
  auto c = zero.OpenURL("https://c");
  auto d = made.OpenURL("https://d");
  // Restored before the assertions, because a failing ASSERT leaves the function at once.
  browser::defaultOpener = saved;
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a", "https://b"}));
  for (const auto& r : {c, d}) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with("open browser: ")) << r.error().message();
  }
}

TEST_F(FactoryTest, ZeroFactorySendsThroughTheDefaultHTTPClient) {
  testsupport::FakeService server;
  server.hook([](const testsupport::Seen& req) -> std::optional<testsupport::Answer> {
    // Echoes the Authorization header in the body, which shows that the caller's header was sent.
    return testsupport::Answer{.status = 201, .body = "auth=" + req.authorization, .contentType = "text/plain"};
  });
  Factory zero;
  platform::http::Request req;
  req.url = server.url("/raw");
  req.headers.set("Authorization", "Bearer t");
  // req is passed by value, so the same request can be sent again below.
  auto resp = zero.Do(req);
  ASSERT_OK(resp);
  EXPECT_EQ(resp->statusCode, 201);
  EXPECT_EQ(resp->body, "auth=Bearer t");

  // A body handler takes the body as it arrives; nothing is collected.
  std::string streamed;
  auto handled = zero.Do(req, [&](const platform::http::Response&, std::string_view chunk) -> Result<> {
    streamed.append(chunk);
    return {};
  });
  ASSERT_OK(handled);
  EXPECT_EQ(streamed, "auth=Bearer t");
  EXPECT_EQ(handled->body, "");
}

TEST_F(FactoryTest, DefaultGitRunnerUsesTheCommandsStreams) {
  testsupport::StandIn git("git");
  git.answer("out\n", "err\n");
  Factory zero;
  // The argument with a blank in it must reach git in one piece, so no shell may split it.
  ASSERT_TRUE(tree.run({}, [&](Command& cmd) { return zero.RunGit(cmd, {"clone", "--", "a b"}); }));
  EXPECT_EQ(git.calls(), (std::vector<std::vector<std::string>>{{"clone", "--", "a b"}}));
  EXPECT_EQ(tree.out.str(), "out\n");
  EXPECT_EQ(tree.err.str(), "err\n");
}

TEST_F(FactoryTest, DefaultGitRunnerFailure) {
  testsupport::StandIn git("git");
  git.answer("", "", 1);
  Factory zero;
  auto failed = tree.run({}, [&](Command& cmd) { return zero.RunGit(cmd, {"fetch", "origin"}); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "git [fetch origin]: exit status 1");

  // Here git itself is missing rather than failing, and only the prefix with the arguments is
  // compared.
  git.uninstall();
  auto missing = tree.run({}, [&](Command& cmd) { return defaultRunGit(cmd, {"status"}); });
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("git [status]: ")) << missing.error().message();
}

TEST_F(FactoryTest, ZeroFactoryDetectsTheRepositoryFromTheGitRemote) {
  testsupport::StandIn git("git");
  // An scp-style remote: the host and the ".git" ending are dropped, which leaves "acme/tools".
  git.answer("git@tarnhold.com:acme/tools.git\n");
  Factory zero;
  ASSERT_TRUE(tree.run({}, [&](Command& cmd) -> Result<> {
    EXPECT_EQ(TRY(zero.ResolveRepo(cmd)).Repo.String(), "acme/tools");
    return {};
  }));
  EXPECT_EQ(git.calls(), (std::vector<std::vector<std::string>>{{"config", "--get", "remote.origin.url"}}));
}

}  // namespace
}  // namespace tarn::cmdutil
