/*
 * Builds flags, holds the command tree and answers questions about it: which flag a name means,
 * what it reads as, where output goes and how a flag looks in help. A subcommand may stay a bare
 * listing until find or makeAll passes it to make, which creates the command, links it to its
 * parent and keeps it in its entry. Parent pointers carry flag look-ups, writers and full names,
 * so what a command reads depends on being attached. Flag values are kept as text in the flag's
 * state and converted at every read.
 */
#include "platform/cli/command.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "platform/cli/flag_set.hpp"
#include "platform/cli/run.hpp"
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
  // A list flag does not read its defaultValue: left unset, it has no entries.
  if (!f.defaultValue.empty() && !detail::isList(f.kind)) return {f.defaultValue};
  return {};
}

bool ownsName(const Command& c, std::string_view name) {
  auto named = [&](const Flag& f) { return detail::hasName(f, name); };
  // The framework's flags count as the command's own, so they too keep a parent's flag of the same
  // name from being inherited.
  return std::ranges::any_of(c.flags, named) || std::ranges::any_of(detail::frameworkFlags(c), named);
}

bool clashesWithOwn(const Command& c, const Flag& f) {
  // One shared name holds back the whole flag: a parent's --jq with alias -q is not inherited by a
  // command whose --query also has -q.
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
    // The name is printed by length because a string_view need not end in a zero byte.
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

// Takes what the parent declares and, by recursion, what the parent itself inherits, then drops
// clashes with this command. A flag therefore reaches a grandchild only if the command between
// lets it through. The parent's framework flags are not offered. The pointers lead into the
// ancestors' flag vectors, so adding flags there can invalidate them.
std::vector<const Flag*> inheritedFlags(const Command& command) {
  std::vector<const Flag*> result;
  if (command.parent == nullptr) return result;
  const Command& parent = *command.parent;
  std::vector<const Flag*> offered;
  for (const Flag& f : parent.flags) offered.push_back(&f);
  for (const Flag* f : inheritedFlags(parent)) offered.push_back(f);
  for (const Flag* f : offered) {
    if (!clashesWithOwn(command, *f)) result.push_back(f);
  }
  return result;
}

// The order matters to attachedFlag, which takes the first match: own flags, then the framework's,
// then inherited ones.
std::vector<const Flag*> attachedFlags(const Command& command) {
  std::vector<const Flag*> result;
  for (const Flag& f : command.flags) result.push_back(&f);
  for (const Flag& f : frameworkFlags(command)) result.push_back(&f);
  for (const Flag* f : inheritedFlags(command)) result.push_back(f);
  return result;
}

// Unlike lookupFlag, this respects clashes. Where a shared -q holds back the root's --jq, "jq"
// gives nullptr here while lookupFlag still finds it.
const Flag* attachedFlag(const Command& command, std::string_view name) {
  for (const Flag* f : attachedFlags(command)) {
    if (hasName(*f, name)) return f;
  }
  return nullptr;
}

}  // namespace detail

Subcommand::Subcommand(std::unique_ptr<Command> command) : command_(std::move(command)) {}
// Stores the listing's address, not a copy; the index is what make later hands to the maker.
Subcommand::Subcommand(const Listing& listing, size_t index) : listing_(&listing), index_(index) {}
Subcommand::Subcommand(Subcommand&&) noexcept = default;
Subcommand& Subcommand::operator=(Subcommand&&) noexcept = default;
Subcommand::~Subcommand() = default;

// A made command is read itself: it may have changed since it was made.
std::string_view Subcommand::name() const { return command_ ? command_->name : listing_->name; }
std::string_view Subcommand::usage() const { return command_ ? command_->usage : listing_->usage; }
std::string_view Subcommand::category() const {
  return command_ ? command_->category : listing_->category;
}
bool Subcommand::hidden() const { return command_ ? command_->hidden : listing_->hidden; }

// The views borrow from the made command or from the listing, so they must not be kept past a
// change to the command's names.
std::vector<std::string_view> Subcommand::names() const {
  std::vector<std::string_view> all = {name()};
  if (command_) {
    all.insert(all.end(), command_->aliases.begin(), command_->aliases.end());
  } else {
    all.insert(all.end(), listing_->aliases.begin(), listing_->aliases.end());
  }
  return all;
}

void Subcommands::takeMaker(Maker make, size_t rows) {
  // Rows are numbered from 0 and a single maker is kept, so with a second table an index would no
  // longer tell which row is meant.
  if (make_) std::abort();  // one table per list
  make_ = std::move(make);
  entries_.reserve(entries_.size() + rows);
}

void Subcommands::push_back(std::unique_ptr<Command> command) {
  entries_.emplace_back(std::move(command));
}

void Subcommands::eraseIf(bool (*drop)(const Subcommand&)) { std::erase_if(entries_, drop); }

detail::RunState::Fields& detail::runState(Command& command) { return command.frameworkState.fields_; }
const detail::RunState::Fields& detail::runState(const Command& command) { return command.frameworkState.fields_; }

// The listing wins over whatever these fields held, and old aliases are replaced rather than added
// to. The command's other fields stay untouched.
void applyListing(Command& command, const Listing& listing) {
  command.name = listing.name;
  command.aliases.assign(listing.aliases.begin(), listing.aliases.end());
  command.usage = listing.usage;
  command.category = listing.category;
  command.hidden = listing.hidden;
}

// The pointer must not be null. The command lives on the heap, so the returned reference survives
// growth of the list and ends when the entry is erased.
Command& Command::add(std::unique_ptr<Command> sub) {
  sub->parent = this;
  commands.push_back(std::move(sub));
  return *commands.back().made();
}

// The maker runs only while the entry has no command; later calls return the same object, so
// pointers to it and changes made to it last as long as the entry.
Command& Command::make(const Subcommand& sub) const {
  auto* self = const_cast<Command*>(this);  // making a listed one completes what it always was
  if (!sub.command_) {
    std::unique_ptr<Command> c = commands.make_(sub.index_);
    // Runs after the maker, so the listing overrides a name or usage the maker wrote.
    applyListing(*c, *sub.listing_);
    c->parent = self;
    // Made after the tree has run: it gets what the run gave the commands made before it.
    if (detail::hasRun(*this)) detail::addHelpCommands(*c, false);
    sub.command_ = std::move(c);
  }
  // Set again on every call: if this command was moved after its subcommands were made, their
  // parent pointers still hold its old address.
  sub.command_->parent = self;
  return *sub.command_;
}

// The first match in list order wins, and only that entry is made; the others passed over stay as
// they are. The list keeps ownership of the result.
Command* Command::find(std::string_view nameOrAlias) const {
  for (const Subcommand& sub : commands) {
    if (sub.isCalled(nameOrAlias)) return &make(sub);
  }
  return nullptr;
}

std::vector<Command*> Command::makeAll() const {
  std::vector<Command*> all;
  all.reserve(commands.size());
  for (const Subcommand& sub : commands) all.push_back(&make(sub));
  return all;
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

std::string Command::fullName() const {
  return parent == nullptr ? name : parent->fullName() + " " + name;
}

// The pointers lead into the list's own storage, so adding or erasing subcommands can invalidate
// them.
std::vector<const Subcommand*> Command::visibleCommands() const {
  std::vector<const Subcommand*> result;
  for (const Subcommand& sub : commands) {
    if (!sub.hidden()) result.push_back(&sub);
  }
  return result;
}

// Looks at this command and then straight at the root: a writer set on a command in between does
// not serve its subcommands.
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
  // The last value wins, so true followed by false reads false. Text that is no boolean, which a
  // default can hold, reads false as well.
  return !values.empty() && text::parseBool(values.back()).value_or(false);
}

std::string Command::String(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  if (f == nullptr) return {};
  auto values = effectiveValues(*f);
  // On a list flag this gives just the last piece.
  return values.empty() ? std::string() : values.back();
}

// Given 1 and then 3, this reads 3. An unset flag without a default and a default that is no
// number both read 0, so use IsSet to tell a given 0 from an absent one.
int64_t Command::Int(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  if (f == nullptr) return 0;
  auto values = effectiveValues(*f);
  return values.empty() ? 0 : text::parseInt64(values.back()).value_or(0);
}

std::vector<std::string> Command::StringList(std::string_view name) const {
  const Flag* f = readFlag(*this, name);
  // A scalar flag works here too: unset with the default "table", it gives one entry, "table".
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
  // A default does not count as set: a flag that reads "table" only by default gives false.
  return f != nullptr && f->state.given;
}

// Climbs from this command to the root and ignores clashes, so the nearest flag with the name
// wins. At each level declared flags are tried before the framework's.
const Flag* Command::lookupFlag(std::string_view name) const {
  for (const Command* c = this; c != nullptr; c = c->parent) {
    for (const Flag& f : c->flags) {
      if (detail::hasName(f, name)) return &f;
    }
    for (const Flag& f : detail::frameworkFlags(*c)) {
      if (detail::hasName(f, name)) return &f;
    }
  }
  return nullptr;
}

std::vector<const Flag*> Command::visibleFlags() const {
  std::vector<const Flag*> result;
  for (const Flag& f : flags) {
    if (!f.hidden) result.push_back(&f);
  }
  for (const Flag& f : detail::frameworkFlags(*this)) {
    if (!f.hidden) result.push_back(&f);
  }
  return result;
}

// Built on inheritedFlags, so a flag held back by a clash is left out here even though reading it
// by name still works.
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
  // Reached only by a value outside the enum. Leaving out a default case lets compilers warn when
  // a new kind is not handled.
  return "string";
}

std::string defaultText(const Flag& flag) { return flag.defaultValue; }

namespace {

std::string_view placeholder(FlagKind kind) {
  switch (kind) {
    case FlagKind::Bool:
      // A boolean takes no separate value; the empty text makes flagHelpLine add nothing after the
      // name.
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
      // A default that does not parse is shown rather than hidden, here and for the integers
      // below: "0" is left out, while "x" on an int flag appears.
      return text::parseBool(d).value_or(true);
    case FlagKind::Int:
    case FlagKind::Int64:
      return text::parseInt64(d).value_or(1) != 0;
    default:
      return true;
  }
}

}  // namespace

// Everything before the tab is names, everything after it is description, so a caller can split at
// the first tab and align the columns, provided no name contains one.
std::string flagHelpLine(const Flag& flag) {
  std::string line;
  line.reserve(96);
  const std::string_view value = placeholder(flag.kind);
  auto addName = [&](const std::string& n) {
    if (!line.empty()) line += ", ";
    // The dash count follows the name's length: "repo" with alias "R" gives "--repo string, -R
    // string".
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
  // Adds a space only if text already follows the tab: with an empty usage and a default of 1, the
  // second column is "(default: 1)" without a leading space.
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
