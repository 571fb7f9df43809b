#include "internal/aliases/aliases.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "internal/config/config.hpp"
#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"

namespace tarn::aliases {

using platform::fail;
using platform::Result;
using platform::cli::Command;
namespace text = platform::text;

namespace {

constexpr size_t maxDepth = 10;
// An expanded argument list holds at most this many words and bytes of them: nine levels of
// an alias that repeats its argument would otherwise grow without bound.
constexpr size_t maxExpandedWords = 100000;
constexpr size_t maxExpandedBytes = 16 << 20;

// What one expansion step may still make, once the words kept ahead of the alias count.
struct Room {
  size_t words = SIZE_MAX;
  size_t bytes = SIZE_MAX;
};
// The payload of a step that would pass its room; the caller names the alias.
struct TooLarge {};

platform::Error tooLarge() { return platform::Error::withPayload("expansion too large", TooLarge{}); }

bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Walks `s` by code point; `fn` gets each code point and the bytes that spell it, so
// invalid bytes pass through unchanged.
template <class Fn>
void forEachRune(std::string_view s, Fn&& fn) {
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    char32_t r = text::decodeRune(s, i, &len);
    fn(r, s.substr(i, len));
    i += len;
  }
}

// Whether a flag element found before the command word consumes the next element. Only the
// root's declared flags are known here; anything else is assumed to take a value.
bool flagTakesValue(const Command& root, std::string_view element) {
  size_t start = element.find_first_not_of('-');
  std::string_view name = start == std::string_view::npos ? std::string_view() : element.substr(start);
  name = name.substr(0, name.find('='));
  if (name.empty()) return false;
  for (const auto& flag : root.flags) {
    for (const auto& n : flag.names()) {
      if (n == name) return flag.takesValue();
    }
  }
  return true;
}

// The --config value written ahead of the command word, found before anything is parsed.
std::optional<std::string> configPath(const Command& root, const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a == "--config") {
      if (i + 1 < args.size()) return args[i + 1];
      break;
    }
    if (a.starts_with("--config=")) return a.substr(std::string_view("--config=").size());
    if (!a.starts_with("-")) break;
    if (flagTakesValue(root, a) && a.find('=') == std::string::npos) ++i;
  }
  return std::nullopt;
}

struct Invocation {
  std::vector<std::string> prefix;  // program name and leading flags
  std::optional<std::string> name;  // the candidate alias
  std::vector<std::string> rest;
};

Invocation splitAliasInvocation(const Command& root, const std::vector<std::string>& args) {
  Invocation inv;
  if (args.empty()) return inv;
  inv.prefix.push_back(args[0]);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a.empty() || !a.starts_with("-")) {
      inv.name = a;
      inv.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    inv.prefix.push_back(a);
    if (flagTakesValue(root, a) && a.find('=') == std::string::npos && i + 1 < args.size()) {
      inv.prefix.push_back(args[++i]);
    }
  }
  return inv;
}

struct Replaced {
  std::string text;
  bool usedPlaceholder = false;
};

// "$N" (N from 1) becomes argument N verbatim; quotes inside it act when the result is split.
// The text is bounded by `maxBytes`: the words split from it are never longer.
Result<Replaced> replacePlaceholders(std::string_view expansion, const std::vector<std::string>& rest,
                                     size_t maxBytes) {
  Replaced out;
  for (size_t i = 0; i < expansion.size(); ++i) {
    char c = expansion[i];
    if (c == '$' && i + 1 < expansion.size() && expansion[i + 1] >= '1' && expansion[i + 1] <= '9') {
      size_t j = i + 1;
      while (j < expansion.size() && expansion[j] >= '0' && expansion[j] <= '9') ++j;
      std::string_view digits = expansion.substr(i + 1, j - i - 1);
      std::optional<int64_t> n = digits.size() <= 18 ? text::parseInt64(digits) : std::nullopt;
      if (!n || *n < 1 || static_cast<uint64_t>(*n) > rest.size()) {
        return fail(fmt::format("not enough arguments for alias: {}", expansion));
      }
      const std::string& argument = rest[static_cast<size_t>(*n - 1)];
      if (argument.size() > maxBytes - out.text.size()) return std::unexpected(tooLarge());
      out.text += argument;
      out.usedPlaceholder = true;
      i = j - 1;
      continue;
    }
    if (out.text.size() == maxBytes) return std::unexpected(tooLarge());
    out.text += c;
  }
  return out;
}

// Split, stopping with TooLarge at the word past `maxWords`.
Result<std::vector<std::string>> splitWithin(std::string_view input, size_t maxWords);

size_t bytesOf(const std::vector<std::string>& words) {
  size_t n = 0;
  for (const auto& w : words) n += w.size();
  return n;
}

Result<std::vector<std::string>> expandWithin(std::string_view expansion, const std::vector<std::string>& rest,
                                              Room room) {
  std::string trimmed = text::trimSpace(expansion);
  if (trimmed.starts_with("!")) return fail("shell aliases are not supported");
  Replaced replaced = TRY(replacePlaceholders(trimmed, rest, room.bytes));
  std::vector<std::string> words = TRY_WRAP("parse alias expansion", splitWithin(replaced.text, room.words));
  if (words.empty()) return fail("alias expansion must not be empty");
  if (!replaced.usedPlaceholder) {
    if (rest.size() > room.words - words.size() || bytesOf(rest) > room.bytes - bytesOf(words)) {
      return std::unexpected(tooLarge());
    }
    words.insert(words.end(), rest.begin(), rest.end());
  }
  return words;
}

// The room left in an expanded list once `prefix` is in it.
Room roomAfter(const std::vector<std::string>& prefix) {
  const size_t bytes = bytesOf(prefix);
  return Room{prefix.size() < maxExpandedWords ? maxExpandedWords - prefix.size() : 0,
              bytes < maxExpandedBytes ? maxExpandedBytes - bytes : 0};
}

Result<std::vector<std::string>> expandArgs(const Command& root, std::vector<std::string> args,
                                            const AliasMap& aliases, std::vector<std::string> chain) {
  // A loop, not recursion: the chain bounds it, so a cycle or a long chain always ends.
  while (true) {
    if (chain.size() >= maxDepth) return fail(fmt::format("alias expansion exceeded {} levels", maxDepth));
    Invocation inv = splitAliasInvocation(root, args);
    if (!inv.name) return args;
    auto it = aliases.find(*inv.name);
    if (it == aliases.end()) return args;
    for (const auto& seen : chain) {
      if (seen == *inv.name) return fail(fmt::format("alias cycle detected for {}", text::quote(*inv.name)));
    }
    auto expanded = expandWithin(it->second, inv.rest, roomAfter(inv.prefix));
    if (!expanded && expanded.error().as<TooLarge>() != nullptr) {
      return fail(fmt::format("alias expansion of {} is too large", text::quote(*inv.name)));
    }
    std::vector<std::string> words = TRY(std::move(expanded));
    args = std::move(inv.prefix);
    args.insert(args.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    chain.push_back(*inv.name);
  }
}

}  // namespace

Result<std::vector<std::string>> Split(std::string_view input) { return splitWithin(input, SIZE_MAX); }

namespace {

Result<std::vector<std::string>> splitWithin(std::string_view input, size_t maxWords) {
  std::vector<std::string> words;
  std::string word;
  bool escape = false;
  bool begun = false;
  bool tooMany = false;
  char32_t quote = 0;
  const auto addWord = [&] {
    if (words.size() == maxWords) {
      tooMany = true;
    } else {
      words.push_back(std::move(word));
    }
  };
  forEachRune(input, [&](char32_t r, std::string_view bytes) {
    if (tooMany) return;
    if (escape) {
      word += bytes;
      escape = false;
      return;
    }
    if (quote == U'\'') {
      if (r == U'\'') quote = 0;
      else word += bytes;
      return;
    }
    if (quote == U'"') {
      if (r == U'\\') escape = true;
      else if (r == U'"') quote = 0;
      else word += bytes;
      return;
    }
    if (r == U'\\') {
      escape = true;
      begun = true;
    } else if (r == U'\'' || r == U'"') {
      quote = r;
      begun = true;
    } else if (text::isSpace(r)) {
      if (begun) addWord();
      word.clear();
      begun = false;
    } else {
      word += bytes;
      begun = true;
    }
  });
  if (tooMany) return std::unexpected(tooLarge());
  if (escape) word += '\\';
  if (quote != 0) return fail("unterminated quote");
  if (begun) addWord();
  if (tooMany) return std::unexpected(tooLarge());
  return words;
}

}  // namespace

Result<std::vector<std::string>> Expand(std::string_view expansion, const std::vector<std::string>& rest) {
  return expandWithin(expansion, rest, Room{});
}

Result<std::vector<std::string>> ExpandArgs(const Command* root, const std::vector<std::string>& args) {
  if (root == nullptr || args.size() <= 1) return args;
  std::optional<std::string> path = configPath(*root, args);
  if (!path) path = TRY(config::DefaultPath());
  config::Config cfg = TRY(config::Load(*path));
  const AliasMap& aliases = AliasesOf(cfg);
  if (aliases.empty()) return args;
  return expandArgs(*root, args, aliases, {});
}

Result<> ValidateName(const Command& root, std::string_view name) {
  std::string n = text::trimSpace(name);
  if (n.empty()) return fail("alias name must not be empty");
  if (n.starts_with("-")) return fail("alias name must not start with '-'");
  if (n.find('/') != std::string::npos) return fail("alias name must not contain '/'");
  bool bad = false;
  forEachRune(n, [&](char32_t r, std::string_view) { bad = bad || text::isSpace(r) || isControl(r); });
  if (bad) return fail("alias name must not contain whitespace or control characters");
  if (root.find(n) != nullptr) {
    return fail(fmt::format("alias {} conflicts with an existing command or alias", text::quote(n)));
  }
  return {};
}

Result<> ValidateExpansion(const Command& root, const AliasMap& aliases, std::string_view expansion) {
  std::string trimmed = text::trimSpace(expansion);
  if (trimmed.empty()) return fail("alias expansion must not be empty");
  if (trimmed.starts_with("!")) return fail("shell aliases are not supported");
  std::vector<std::string> words = TRY_WRAP("parse alias expansion", Split(trimmed));
  if (words.empty()) return fail("alias expansion must not be empty");
  if (root.find(words[0]) == nullptr && !aliases.contains(words[0])) {
    return fail("alias expansion must start with an existing tarn command or alias");
  }
  return {};
}

const AliasMap& AliasesOf(const config::Config& cfg) {
  static const AliasMap none;
  return cfg.Aliases ? *cfg.Aliases : none;
}

std::vector<Entry> SortedEntries(const AliasMap& aliases) {
  std::vector<Entry> entries;
  entries.reserve(aliases.size());
  for (const auto& [name, expansion] : aliases) entries.push_back({name, expansion});
  return entries;
}

Result<std::string> ConfigPathForCommand(const Command& cmd) {
  std::string path = text::trimSpace(cmd.String("config"));
  if (!path.empty()) return platform::fs::cleanPath(path);
  return config::DefaultPath();
}

}  // namespace tarn::aliases
