#include "platform/cli/command.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "platform/cli/flag_set.hpp"
#include "platform/text/text.hpp"

namespace platform::cli {

std::vector<std::string> Flag::names() const {
  std::vector<std::string> all;
  all.reserve(aliases.size() + 1);
  all.push_back(name);
  all.insert(all.end(), aliases.begin(), aliases.end());
  return all;
}

namespace {

Flag makeFlag(FlagKind kind, std::string name, std::string usage,
              std::vector<std::string> aliases) {
  Flag f;
  f.kind = kind;
  f.name = std::move(name);
  f.usage = std::move(usage);
  f.aliases = std::move(aliases);
  return f;
}

// What a flag reads as: the values given, else its default.
std::vector<std::string> effectiveValues(const Flag& f) {
  if (f.state.given) return f.state.raw;
  if (!f.defaultValue.empty() && !detail::isList(f.kind)) return {f.defaultValue};
  return {};
}

bool ownsName(const Command& c, std::string_view name) {
  auto named = [&](const Flag& f) { return detail::hasName(f, name); };
  return std::ranges::any_of(c.flags, named) || std::ranges::any_of(c.frameworkFlags(), named);
}

bool clashesWithOwn(const Command& c, const Flag& f) {
  return ownsName(c, f.name) || std::ranges::any_of(f.aliases, [&](const std::string& n) { return ownsName(c, n); });
}

// The flag a typed read means. A name that nothing on the command's path declares reads
// the zero value, which would hide a misspelt name; test builds stop there instead. The
// framework's --help and --version count as declared everywhere, also outside a run.
const Flag* readFlag(const Command& c, std::string_view name) {
  const Flag* f = c.lookupFlag(name);
#ifndef NDEBUG
  constexpr std::string_view framework[] = {"help", "h", "version", "v"};
  if (f == nullptr && std::ranges::find(framework, name) == std::end(framework)) {
    std::fprintf(stderr, "assertion failed: \"%s\" reads the flag %s%.*s, which no command on its path declares\n",
                 c.fullName().c_str(), name.size() == 1 ? "-" : "--", static_cast<int>(name.size()), name.data());
    std::abort();
  }
#endif
  return f;
}

}  // namespace

Flag boolFlag(std::string name, std::string usage, std::vector<std::string> aliases) {
  return makeFlag(FlagKind::Bool, std::move(name), std::move(usage), std::move(aliases));
}
Flag stringFlag(std::string name, std::string usage, std::vector<std::string> aliases) {
  return makeFlag(FlagKind::String, std::move(name), std::move(usage), std::move(aliases));
}
Flag intFlag(std::string name, std::string usage, std::vector<std::string> aliases) {
  return makeFlag(FlagKind::Int, std::move(name), std::move(usage), std::move(aliases));
}
Flag int64Flag(std::string name, std::string usage, std::vector<std::string> aliases) {
  return makeFlag(FlagKind::Int64, std::move(name), std::move(usage), std::move(aliases));
}
Flag stringListFlag(std::string name, std::string usage, std::vector<std::string> aliases) {
  return makeFlag(FlagKind::StringList, std::move(name), std::move(usage), std::move(aliases));
}
Flag withDefault(Flag flag, std::string value) {
  flag.defaultValue = std::move(value);
  return flag;
}

Flag int64ListFlag(std::string name, std::string usage, std::vector<std::string> aliases) {
  return makeFlag(FlagKind::Int64List, std::move(name), std::move(usage), std::move(aliases));
}

namespace detail {

bool hasName(const Flag& flag, std::string_view name) {
  return flag.name == name || std::ranges::find(flag.aliases, name) != flag.aliases.end();
}

std::vector<const Flag*> inheritedFlags(const Command& command) {
  std::vector<const Flag*> result;
  if (command.parent == nullptr) return result;
  command.ensureBuilt();
  const Command& parent = *command.parent;
  parent.ensureBuilt();
  std::vector<const Flag*> offered;
  for (const Flag& f : parent.flags) offered.push_back(&f);
  for (const Flag* f : inheritedFlags(parent)) offered.push_back(f);
  for (const Flag* f : offered) {
    if (!clashesWithOwn(command, *f)) result.push_back(f);
  }
  return result;
}

std::vector<const Flag*> attachedFlags(const Command& command) {
  command.ensureBuilt();
  std::vector<const Flag*> result;
  for (const Flag& f : command.flags) result.push_back(&f);
  for (const Flag& f : command.frameworkFlags()) result.push_back(&f);
  for (const Flag* f : inheritedFlags(command)) result.push_back(f);
  return result;
}

const Flag* attachedFlag(const Command& command, std::string_view name) {
  for (const Flag* f : attachedFlags(command)) {
    if (hasName(*f, name)) return f;
  }
  return nullptr;
}

}  // namespace detail

Subcommands::Subcommands(Command* owner) : owner_(owner) {}

// A command's subcommands sit at one fixed offset from it, so the moved-from pair tells
// where the new owner is.
Subcommands::Subcommands(Subcommands&& other) noexcept
    : items_(std::move(other.items_)),
      owner_(reinterpret_cast<Command*>(reinterpret_cast<char*>(this) -
                                        (reinterpret_cast<char*>(&other) -
                                         reinterpret_cast<char*>(other.owner_)))),
      names_(std::exchange(other.names_, {})),
      first_(other.first_),
      make_(std::move(other.make_)) {
  for (auto& sub : items_) {
    if (sub) sub->parent = owner_;
  }
}

Subcommands& Subcommands::operator=(Subcommands&& other) noexcept {
  items_ = std::move(other.items_);
  names_ = std::exchange(other.names_, {});
  first_ = other.first_;
  make_ = std::move(other.make_);
  for (auto& sub : items_) {
    if (sub) sub->parent = owner_;
  }
  return *this;
}

void Subcommands::addNamed(std::span<const std::string_view> names, NamedMaker make) {
  owner_->ensureBuilt();
  named();  // one list of names at a time
  first_ = items_.size();
  names_ = names;
  make_ = std::move(make);
  items_.resize(first_ + names.size());
}

Command* Subcommands::find(std::string_view nameOrAlias) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    std::unique_ptr<Command>& c = items_[i];
    if (!c) {
      if (names_[i - first_] != nameOrAlias) continue;
      c = make_(i - first_);
      c->parent = owner_;
      // Made in the middle of a run: it gets what the run gave the commands made before it.
      if (owner_->root().frameworkFlagsOn_) detail::addHelpCommands(*c, false);
      return c.get();
    }
    if (c->name == nameOrAlias || std::ranges::find(c->aliases, nameOrAlias) != c->aliases.end()) {
      return c.get();
    }
  }
  return nullptr;
}

Subcommands::List& Subcommands::named() const {
  if (!make_) return items_;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!items_[first_ + i]) find(names_[i]);
  }
  make_ = nullptr;
  return items_;
}

Subcommands::List& Subcommands::counted() const {
  owner_->ensureBuilt();
  return items_;
}

Subcommands::List& Subcommands::owned() const {
  owner_->ensureBuilt();
  return named();
}

Subcommands::List& Subcommands::elements() const {
  List& list = owned();
  for (const auto& c : list) {
    if (c) c->ensureBuilt();
  }
  return list;
}

void Command::ensureBuilt() const {
  if (!builder) return;
  // Building completes the command; to its readers it was always this one.
  auto& self = const_cast<Command&>(*this);
  CommandBuilder make = std::move(self.builder);
  self.builder = nullptr;
  if (std::unique_ptr<Command> full = make()) {
    Command& made = *full;
    self.usageText = std::move(made.usageText);
    self.argsUsage = std::move(made.argsUsage);
    self.description = std::move(made.description);
    self.skipFlagParsing = made.skipFlagParsing;
    self.noListSplitting = made.noListSplitting;
    self.metadata = std::move(made.metadata);
    self.flags = std::move(made.flags);
    self.commands = std::move(made.commands);
    self.action = std::move(made.action);
    self.before = std::move(made.before);
    if (made.out != nullptr) self.out = made.out;
    if (made.err != nullptr) self.err = made.err;
  }
  auto steps = std::move(self.afterBuild_);
  self.afterBuild_.clear();
  for (auto& step : steps) step(self);
  // Built in the middle of a run: it gets what the run gave the commands built before it.
  if (root().frameworkFlagsOn_) detail::addHelpCommands(self, false);
}

void Command::whenBuilt(std::function<void(Command&)> step) {
  if (built()) {
    step(*this);
  } else {
    afterBuild_.push_back(std::move(step));
  }
}

Command& Command::add(std::unique_ptr<Command> sub) {
  ensureBuilt();  // else the builder's subcommands would replace this one
  sub->parent = this;
  commands.slots().push_back(std::move(sub));
  return *commands.slots().back();
}

Command* Command::find(std::string_view nameOrAlias) const {
  ensureBuilt();
  Command* c = commands.find(nameOrAlias);
  if (c != nullptr) c->ensureBuilt();
  return c;
}

Command& Command::root() {
  Command* c = this;
  while (c->parent != nullptr) c = c->parent;
  return *c;
}

const Command& Command::root() const {
  const Command* c = this;
  while (c->parent != nullptr) c = c->parent;
  return *c;
}

const std::vector<Flag>& Command::frameworkFlags() const {
  ensureBuilt();  // they take only the names its own flags leave free
  if (!frameworkFlagsMade_ && root().frameworkFlagsOn_) {
    frameworkFlagsMade_ = true;
    detail::addFrameworkFlags(*this);
  }
  return frameworkFlags_;
}

std::string Command::fullName() const {
  return parent == nullptr ? name : parent->fullName() + " " + name;
}

std::vector<const Command*> Command::visibleCommands() const {
  ensureBuilt();
  std::vector<const Command*> result;
  for (const auto& c : commands.asIs()) {
    if (!c->hidden) result.push_back(c.get());
  }
  return result;
}

std::ostream& Command::outWriter() const {
  if (out != nullptr) return *out;
  const Command& r = root();
  return r.out != nullptr ? *r.out : std::cout;
}

std::ostream& Command::errWriter() const {
  if (err != nullptr) return *err;
  const Command& r = root();
  return r.err != nullptr ? *r.err : std::cerr;
}

bool Command::Bool(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  if (f == nullptr) return false;
  auto values = effectiveValues(*f);
  return !values.empty() && text::parseBool(values.back()).value_or(false);
}

std::string Command::String(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  if (f == nullptr) return {};
  auto values = effectiveValues(*f);
  return values.empty() ? std::string() : values.back();
}

int64_t Command::Int(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  if (f == nullptr) return 0;
  auto values = effectiveValues(*f);
  return values.empty() ? 0 : text::parseInt64(values.back()).value_or(0);
}

std::vector<std::string> Command::StringList(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  return f == nullptr ? std::vector<std::string>() : effectiveValues(*f);
}

std::vector<int64_t> Command::Int64List(std::string_view name) const {
  std::vector<int64_t> result;
  for (const std::string& v : StringList(name)) {
    // Pieces were checked while parsing; nothing unparsable is stored.
    if (auto n = text::parseInt64(v)) result.push_back(*n);
  }
  return result;
}

bool Command::IsSet(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  return f != nullptr && f->state.given;
}

const Flag* Command::lookupFlag(std::string_view name) const {
  for (const Command* c = this; c != nullptr; c = c->parent) {
    c->ensureBuilt();
    for (const Flag& f : c->flags) {
      if (detail::hasName(f, name)) return &f;
    }
    for (const Flag& f : c->frameworkFlags()) {
      if (detail::hasName(f, name)) return &f;
    }
  }
  return nullptr;
}

std::vector<const Flag*> Command::visibleFlags() const {
  ensureBuilt();
  std::vector<const Flag*> result;
  for (const Flag& f : flags) {
    if (!f.hidden) result.push_back(&f);
  }
  for (const Flag& f : frameworkFlags()) {
    if (!f.hidden) result.push_back(&f);
  }
  return result;
}

std::vector<const Flag*> Command::visibleInheritedFlags() const {
  std::vector<const Flag*> result;
  for (const Flag* f : detail::inheritedFlags(*this)) {
    if (!f->hidden) result.push_back(f);
  }
  return result;
}

std::string_view kindName(FlagKind kind) {
  switch (kind) {
    case FlagKind::Bool:
      return "bool";
    case FlagKind::String:
      return "string";
    case FlagKind::Int:
      return "int";
    case FlagKind::Int64:
      return "int64";
    case FlagKind::StringList:
      return "string list";
    case FlagKind::Int64List:
      return "int64 list";
  }
  return "string";
}

std::string defaultText(const Flag& flag) { return flag.defaultValue; }

namespace {

std::string_view placeholder(FlagKind kind) {
  switch (kind) {
    case FlagKind::Bool:
      return "";
    case FlagKind::String:
      return "string";
    case FlagKind::Int:
    case FlagKind::Int64:
      return "int";
    case FlagKind::StringList:
      return "strings";
    case FlagKind::Int64List:
      return "ints";
  }
  return "value";
}

// Zero, empty and false defaults say nothing the reader would not assume.
bool worthShowing(const Flag& flag) {
  const std::string& d = flag.defaultValue;
  if (d.empty()) return false;
  switch (flag.kind) {
    case FlagKind::Bool:
      return text::parseBool(d).value_or(true);
    case FlagKind::Int:
    case FlagKind::Int64:
      return text::parseInt64(d).value_or(1) != 0;
    default:
      return true;
  }
}

}  // namespace

std::string flagHelpLine(const Flag& flag) {
  std::string line;
  line.reserve(96);
  const std::string_view value = placeholder(flag.kind);
  auto addName = [&](const std::string& n) {
    if (!line.empty()) line += ", ";
    line += n.size() == 1 ? "-" : "--";
    line += n;
    if (!value.empty()) {
      line += ' ';
      line += value;
    }
  };
  addName(flag.name);
  for (const std::string& n : flag.aliases) addName(n);
  line += '\t';
  // Usage, default and variables, each present one after a space.
  const size_t parts = line.size();
  auto separate = [&] {
    if (line.size() > parts) line += ' ';
  };
  line += flag.usage;
  if (worthShowing(flag)) {
    separate();
    line += "(default: " + flag.defaultValue + ")";
  }
  if (!flag.envVars.empty()) {
    separate();
    line += '[';
    for (size_t i = 0; i < flag.envVars.size(); ++i) {
      if (i > 0) line += ", ";
      line += '$';
      line += flag.envVars[i];
    }
    line += ']';
  }
  return line;
}

}  // namespace platform::cli
