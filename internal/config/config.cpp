#include "internal/config/config.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/fs/fs.hpp"
#include "platform/json/codec.hpp"
#include "platform/json/decode.hpp"
#include "platform/text/text.hpp"

namespace tarn::config {

using platform::fail;
using platform::Result;
using platform::text::trimSpace;

namespace {

constexpr uint64_t maxFileSize = 16 << 20;

// Encodes and replaces the file; its directory exists.
Result<> write(const std::string& path, const Config& config);

// "read config: \"/dev/zero\" is not a regular file"
std::unexpected<platform::Error> notRegularFile(std::string_view op, const std::string& path) {
  return fail(std::string(op) + ": " + platform::text::quote(path) + " is not a regular file");
}

// A save replaces the file with a new one: a device (the null device, which reads as an
// empty configuration, above all), a FIFO or a directory at the path would be swapped for a
// file holding the tokens, so a save there is refused before anything is touched.
Result<> checkReplaceable(const std::string& path) {
  if (platform::fs::isNonRegular(path)) return notRegularFile("write config", path);
  return {};
}

template <class Logins>
auto findIn(Logins& logins, std::string_view name) -> decltype(&*logins->begin()) {
  if (!logins) return nullptr;
  auto it = std::find_if(logins->begin(), logins->end(),
                         [&](const Login& l) { return l.Name == name; });
  return it == logins->end() ? nullptr : &*it;
}

template <class Cfg>
auto selectIn(Cfg& cfg, std::string_view rawName) -> decltype(cfg.FindLogin(rawName)) {
  std::string name = trimSpace(rawName);
  if (!name.empty()) return cfg.FindLogin(name);
  // A default_login naming a missing login selects nothing: no silent fallback to another.
  if (!cfg.DefaultLogin.empty()) return cfg.FindLogin(cfg.DefaultLogin);
  if (!cfg.Logins) return nullptr;
  for (auto& l : *cfg.Logins) {
    if (l.Default) return &l;
  }
  return cfg.Logins->size() == 1 ? &cfg.Logins->front() : nullptr;
}

}  // namespace

Login* Config::FindLogin(std::string_view name) { return findIn(Logins, name); }
const Login* Config::FindLogin(std::string_view name) const { return findIn(Logins, name); }
Login* Config::SelectedLogin(std::string_view name) { return selectIn(*this, name); }
const Login* Config::SelectedLogin(std::string_view name) const { return selectIn(*this, name); }

Result<> validateLogin(const Login& login) {
  if (trimSpace(login.Name).empty()) return fail("login name must not be empty");
  if (trimSpace(login.BaseURL).empty()) return fail("login base URL must not be empty");
  if (trimSpace(login.Token).empty()) return fail("login token must not be empty");
  return {};
}

Result<> Config::UpsertLogin(Login login) {
  TRY(validateLogin(login));
  login.Name = trimSpace(login.Name);
  login.BaseURL = platform::text::trimRight(trimSpace(login.BaseURL), "/");
  if (!Logins) Logins.emplace();
  if (Login* existing = FindLogin(login.Name)) {
    *existing = login;
  } else {
    Logins->push_back(login);
  }
  if (Logins->size() == 1 || login.Default) return SetDefault(login.Name);
  normalizeDefault();
  return {};
}

bool Config::DeleteLogin(std::string_view rawName) {
  std::string name = trimSpace(rawName);
  if (!Logins) return false;
  auto it = std::find_if(Logins->begin(), Logins->end(),
                         [&](const Login& l) { return l.Name == name; });
  if (it == Logins->end()) return false;
  bool wasDefault = it->Default || DefaultLogin == name;
  Logins->erase(it);
  if (Logins->empty()) Logins.reset();
  if (wasDefault) {
    DefaultLogin.clear();
    if (Logins) (void)SetDefault(Logins->front().Name);
  } else {
    normalizeDefault();
  }
  return true;
}

Result<> Config::SetDefault(std::string_view rawName) {
  std::string name = trimSpace(rawName);
  bool matched = false;
  if (Logins) {
    for (auto& l : *Logins) {
      l.Default = l.Name == name;
      matched = matched || l.Default;
    }
  }
  if (!matched) return fail("login " + platform::text::quote(name) + " not found");
  DefaultLogin = name;
  return {};
}

void Config::normalizeDefault() {
  std::string chosen = DefaultLogin;
  if (chosen.empty() && Logins) {
    for (const auto& l : *Logins) {
      if (l.Default) {
        chosen = l.Name;
        break;
      }
    }
    if (chosen.empty() && Logins->size() == 1) chosen = Logins->front().Name;
  }
  if (!chosen.empty()) (void)SetDefault(chosen);
}

Result<> Config::SetAlias(std::string_view rawName, std::string_view rawExpansion) {
  std::string name = trimSpace(rawName);
  std::string expansion = trimSpace(rawExpansion);
  if (name.empty()) return fail("alias name must not be empty");
  if (expansion.empty()) return fail("alias expansion must not be empty");
  if (!Aliases) Aliases.emplace();
  (*Aliases)[name] = expansion;
  return {};
}

std::optional<std::string> Config::GetAlias(std::string_view rawName) const {
  if (!Aliases) return std::nullopt;
  auto it = Aliases->find(trimSpace(rawName));
  if (it == Aliases->end()) return std::nullopt;
  return it->second;
}

bool Config::DeleteAlias(std::string_view rawName) {
  if (!Aliases || Aliases->erase(trimSpace(rawName)) == 0) return false;
  if (Aliases->empty()) Aliases.reset();
  return true;
}

Result<std::string> DefaultPath() {
  std::string dir = TRY_WRAP("get user config dir", platform::fs::userConfigDir());
  constexpr char sep = platform::fs::kSeparator;
  return dir + sep + "tarn" + sep + "config.json";
}

Result<Config> Load(const std::string& path) {
  // Read at every start: a FIFO must not hang it, nor a device or a huge file exhaust it.
  auto data = platform::fs::readRegularFile(path, maxFileSize);
  if (!data) {
    const platform::Error& e = data.error();
    if (platform::fs::isNotExist(e)) return Config{};
    if (e.as<platform::fs::NotRegularFile>() != nullptr) {
      return notRegularFile("read config", path);
    }
    if (e.as<platform::fs::FileTooLarge>() != nullptr) {
      return fail("read config: " + platform::text::quote(path) + " is larger than 16 MiB");
    }
    return platform::wrapErr("read config", std::move(data).error());
  }
  if (data->empty()) return Config{};
  return TRY_WRAP("parse config", platform::json::unmarshal<Config>(*data));
}

Result<> Save(const std::string& path, const Config& config) {
  TRY(checkReplaceable(path));
  TRY_WRAP("create config dir", platform::fs::mkdirAll(platform::fs::dirName(path), 0700));
  return write(path, config);
}

Result<Config> Update(const std::string& path, const std::function<Result<>(Config&)>& change,
                      std::chrono::milliseconds lockWait) {
  // Checked once, before the lock: tarn's own saves only ever put a regular file there, and
  // whoever else could swap the path for a device could do so after any later check too.
  TRY(checkReplaceable(path));
  // The lock sits beside the real file, so that every name of it shares one lock.
  const std::string target = TRY_WRAP("write config", platform::fs::resolveLinks(path));
  const std::string dir = platform::fs::dirName(target);
  if (!std::filesystem::is_directory(platform::fs::nativePath(dir))) {
    // No file yet: a change that is refused must not leave a directory and a lock behind.
    Config empty = TRY(Load(path));
    TRY(change(empty));
  }
  TRY_WRAP("create config dir", platform::fs::mkdirAll(dir, 0700));
  auto lock = platform::fs::FileLock::acquire(target + ".lock", lockWait);
  if (!lock) {
    if (platform::fs::isLockBusy(lock.error())) {
      return fail("configuration file " + path + " is locked by another tarn run");
    }
    return platform::wrapErr("lock config", std::move(lock).error());
  }
  Config cfg = TRY(Load(path));
  TRY(change(cfg));
  // Under the lock no other save is in progress: any temporary file is a killed save's copy.
  platform::fs::removeAtomicLeftovers(target);
  TRY(write(path, cfg));
  return cfg;
}

namespace {

Result<> write(const std::string& path, const Config& config) {
  std::string text = TRY_WRAP("encode config", platform::json::marshal(config, true));
  text += '\n';
  // The replacement keeps the old file's mode, and the tokens must be the owner's alone
  // whatever mode the file was given: narrowed first, so the new text is never exposed.
  if (auto narrowed = platform::fs::setMode(path, 0600); !narrowed && !platform::fs::isNotExist(narrowed.error())) {
    return platform::wrapErr("write config", std::move(narrowed).error());
  }
  // Replaced, not rewritten in place: a crash or a full disk must not lose every login.
  TRY_WRAP("write config", platform::fs::writeFileAtomic(path, text, 0600));
  return {};
}

}  // namespace

}  // namespace tarn::config
