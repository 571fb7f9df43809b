#include "platform/jq/jq.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/out_of_memory.hpp"
#include "platform/stack.hpp"
#include "platform/text/text.hpp"

extern "C" {
#include <jq.h>
}

// jv.h defines a static jv_is_valid calling jv_get_kind, which unoptimised builds emit even
// unused; this hidden forwarder satisfies the linker without exporting anything.
#ifndef _WIN32
extern "C" __attribute__((weak, visibility("hidden"))) jv_kind jv_get_kind(jv v);
#endif

namespace platform::jq {

namespace {

// libjq (and oniguruma behind it) is loaded with dlopen the first time a filter is
// compiled: linking it would cost every start of the program, most of which use no filter.
struct Lib {
  decltype(&::jq_compile) jq_compile;
  decltype(&::jq_get_error_message) jq_get_error_message;
  decltype(&::jq_get_exit_code) jq_get_exit_code;
  decltype(&::jq_halted) jq_halted;
  decltype(&::jq_init) jq_init;
  decltype(&::jq_next) jq_next;
  decltype(&::jq_set_attr) jq_set_attr;
  decltype(&::jq_set_debug_cb) jq_set_debug_cb;
  decltype(&::jq_set_error_cb) jq_set_error_cb;
  decltype(&::jq_set_input_cb) jq_set_input_cb;
  decltype(&::jq_set_nomem_handler) jq_set_nomem_handler;
  decltype(&::jq_start) jq_start;
  decltype(&::jq_teardown) jq_teardown;
  decltype(&::jv_array) jv_array;
  decltype(&::jv_array_append) jv_array_append;
  decltype(&::jv_array_get) jv_array_get;
  decltype(&::jv_array_length) jv_array_length;
  decltype(&::jv_bool) jv_bool;
  decltype(&::jv_copy) jv_copy;
  decltype(&::jv_dump_string) jv_dump_string;
  decltype(&::jv_free) jv_free;
  decltype(&::jv_get_kind) jv_get_kind;
  decltype(&::jv_invalid) jv_invalid;
  decltype(&::jv_invalid_get_msg) jv_invalid_get_msg;
  decltype(&::jv_invalid_has_msg) jv_invalid_has_msg;
  decltype(&::jv_nomem_handler) jv_nomem_handler;
  decltype(&::jv_null) jv_null;
  decltype(&::jv_number) jv_number;
  decltype(&::jv_number_value) jv_number_value;
  decltype(&::jv_object) jv_object;
  decltype(&::jv_object_iter) jv_object_iter;
  decltype(&::jv_object_iter_key) jv_object_iter_key;
  decltype(&::jv_object_iter_next) jv_object_iter_next;
  decltype(&::jv_object_iter_valid) jv_object_iter_valid;
  decltype(&::jv_object_iter_value) jv_object_iter_value;
  decltype(&::jv_object_set) jv_object_set;
  decltype(&::jv_string) jv_string;
  decltype(&::jv_string_length_bytes) jv_string_length_bytes;
  decltype(&::jv_string_sized) jv_string_sized;
  decltype(&::jv_string_value) jv_string_value;
};

#ifdef _WIN32
// Linked in on Windows, where the program ships as one file.
#define TARN_JQ_RESOLVE(fn) lib.fn = &::fn
#else
template <class F>
Result<> resolve(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(handle, name));
  if (out == nullptr) return fail(std::string("load libjq: missing ") + name);
  return {};
}
#define TARN_JQ_RESOLVE(fn) TRY(resolve(handle, #fn, lib.fn))
#endif

const Lib* loadedLib = nullptr;  // set once loadLib() has succeeded

Result<const Lib*> loadLib() {
  static const Result<const Lib*> loaded = []() -> Result<const Lib*> {
#ifndef _WIN32
    void* handle = ::dlopen("libjq.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      return fail(std::string("load libjq: ") + (why ? why : "unknown error"));
    }
#endif
    static Lib lib;
    // Each field is named after its symbol.
    TARN_JQ_RESOLVE(jq_compile);
    TARN_JQ_RESOLVE(jq_get_error_message);
    TARN_JQ_RESOLVE(jq_get_exit_code);
    TARN_JQ_RESOLVE(jq_halted);
    TARN_JQ_RESOLVE(jq_init);
    TARN_JQ_RESOLVE(jq_next);
    TARN_JQ_RESOLVE(jq_set_attr);
    TARN_JQ_RESOLVE(jq_set_debug_cb);
    TARN_JQ_RESOLVE(jq_set_error_cb);
    TARN_JQ_RESOLVE(jq_set_input_cb);
    TARN_JQ_RESOLVE(jq_set_nomem_handler);
    TARN_JQ_RESOLVE(jq_start);
    TARN_JQ_RESOLVE(jq_teardown);
    TARN_JQ_RESOLVE(jv_array);
    TARN_JQ_RESOLVE(jv_array_append);
    TARN_JQ_RESOLVE(jv_array_get);
    TARN_JQ_RESOLVE(jv_array_length);
    TARN_JQ_RESOLVE(jv_bool);
    TARN_JQ_RESOLVE(jv_copy);
    TARN_JQ_RESOLVE(jv_dump_string);
    TARN_JQ_RESOLVE(jv_free);
    TARN_JQ_RESOLVE(jv_get_kind);
    TARN_JQ_RESOLVE(jv_invalid);
    TARN_JQ_RESOLVE(jv_invalid_get_msg);
    TARN_JQ_RESOLVE(jv_invalid_has_msg);
    TARN_JQ_RESOLVE(jv_nomem_handler);
    TARN_JQ_RESOLVE(jv_null);
    TARN_JQ_RESOLVE(jv_number);
    TARN_JQ_RESOLVE(jv_number_value);
    TARN_JQ_RESOLVE(jv_object);
    TARN_JQ_RESOLVE(jv_object_iter);
    TARN_JQ_RESOLVE(jv_object_iter_key);
    TARN_JQ_RESOLVE(jv_object_iter_next);
    TARN_JQ_RESOLVE(jv_object_iter_valid);
    TARN_JQ_RESOLVE(jv_object_iter_value);
    TARN_JQ_RESOLVE(jv_object_set);
    TARN_JQ_RESOLVE(jv_string);
    TARN_JQ_RESOLVE(jv_string_length_bytes);
    TARN_JQ_RESOLVE(jv_string_sized);
    TARN_JQ_RESOLVE(jv_string_value);
#undef TARN_JQ_RESOLVE
    loadedLib = &lib;
    return &lib;
  }();
  return loaded;
}

// Only reached after compile() has loaded the library.
const Lib& L() { return *loadedLib; }

bool isValid(jv v) { return L().jv_get_kind(v) != JV_KIND_INVALID; }

}  // namespace

// One reference to a jq value, released when dropped: every value this file holds is held in
// one. jq counts references by hand and most of its functions consume the ones they are given:
// such a function is handed `lend()` (a reference of its own) or `release()` (this one); the
// few that only look (kinds, numbers, a string's bytes, an object's iterators) take `get()`.
// Outside the anonymous namespace: Input::Held, a member of a public class, holds one.
class OwnedJv {
 public:
  OwnedJv() = default;
  explicit OwnedJv(jv value) : value_(value), held_(true) {}
  OwnedJv(OwnedJv&& other) noexcept : value_(other.value_), held_(std::exchange(other.held_, false)) {}
  OwnedJv& operator=(OwnedJv&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = other.value_;
      held_ = std::exchange(other.held_, false);
    }
    return *this;
  }
  ~OwnedJv() { reset(); }

  jv get() const { return value_; }
  bool held() const { return held_; }
  jv lend() const { return L().jv_copy(value_); }
  jv release() {
    held_ = false;
    return value_;
  }
  void reset() {
    if (held_) L().jv_free(value_);
    held_ = false;
  }

 private:
  jv value_{};
  bool held_ = false;
};

namespace {

// Put in front of every filter, on the same line so that line numbers stay the user's:
// env and $ENV see no environment (the token lives there); error(null), which libjq 1.6
// treats as "no output", becomes a real error; input, which would fail with "break",
// says why.
constexpr std::string_view kPrelude =
    "def env: {}; {} as $ENV | "
    "def _tarn_error(m): error(m); "
    "def error(m): m as $m | if $m == null then _tarn_error(\"null (null) not a string\") "
    "else _tarn_error($m) end; "
    "def error: error(.); "
    "def input: _tarn_error(\"No more inputs\"); ";

// The bytes of a string, valid while it lives; borrows s.
std::string_view stringView(jv s) {
  return {L().jv_string_value(s), static_cast<size_t>(L().jv_string_length_bytes(L().jv_copy(s)))};
}

std::string stringOf(jv s) { return std::string(stringView(s)); }

// A message value as text: strings raw, anything else as its JSON text.
std::string messageText(OwnedJv msg) {
  if (L().jv_get_kind(msg.get()) == JV_KIND_STRING) return stringOf(msg.get());
  const OwnedJv dumped(L().jv_dump_string(msg.release(), 0));
  return stringOf(dumped.get());
}

// Builds jq's values from JSON text as a document of plain data would hold them: an object's
// members are gathered and handed to jq in sorted byte order, the last of duplicated keys
// winning, so that keys_unsorted and to_entries see what a sorted map gives.
class Builder {
 public:
  // `owned`: the pieces behind the reader, each released once read past.
  Builder(json::Reader& in, std::vector<std::string>* owned) : in_(in), owned_(owned) {}

  Result<OwnedJv> value() {
    switch (TRY(in_.peek())) {
      case json::Kind::Null:
        TRY(in_.null());
        return OwnedJv(L().jv_null());
      case json::Kind::Boolean:
        return OwnedJv(L().jv_bool(TRY(in_.boolean())));
      case json::Kind::Number:
        return OwnedJv(L().jv_number(TRY(in_.number()).asDouble()));
      case json::Kind::String:
        TRY(in_.string(scratch_));
        return OwnedJv(L().jv_string_sized(scratch_.data(), static_cast<int>(scratch_.size())));
      case json::Kind::Array: {
        OwnedJv items(L().jv_array());
        auto read = in_.array([&]() -> Result<> {
          OwnedJv item = TRY(value());
          items = OwnedJv(L().jv_array_append(items.release(), item.release()));
          if (owned_ != nullptr) {
            for (; released_ < in_.piecesRead(); ++released_) std::string().swap((*owned_)[released_]);
          }
          return {};
        });
        if (!read) return fail(std::move(read).error());
        return items;
      }
      case json::Kind::Object: return object();
    }
    return fail("json: unknown value kind");
  }

 private:
  struct Member {
    std::string key;
    size_t order = 0;  // in the text, so that the last duplicate wins
    OwnedJv value;
  };
  // Members of the objects being read, one level per nesting; kept to reuse their keys' space.
  struct Level {
    std::vector<Member> members;
    size_t used = 0;
  };

  Result<OwnedJv> object() {
    const size_t depth = static_cast<size_t>(in_.depth());
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    auto read = in_.object([&](std::string_view key) -> Result<> {
      Level& level = levels_[depth];
      if (level.used == level.members.size()) level.members.emplace_back();
      const size_t at = level.used++;
      level.members[at].key.assign(key);  // the key's text lasts only until its value is read
      level.members[at].order = at;
      OwnedJv item = TRY(value());
      levels_[depth].members[at].value = std::move(item);  // the levels may have grown meanwhile
      return {};
    });
    Level& level = levels_[depth];
    auto members = std::span(level.members).first(level.used);
    level.used = 0;
    if (!read) return fail(std::move(read).error());  // the members' values go with the builder
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      const int order = a.key.compare(b.key);
      return order != 0 ? order < 0 : a.order < b.order;
    });
    OwnedJv out(L().jv_object());
    for (size_t i = 0; i < members.size(); ++i) {
      Member& m = members[i];
      if (i + 1 < members.size() && members[i + 1].key == m.key) {
        m.value.reset();  // a later one of the same key follows
        continue;
      }
      out = OwnedJv(L().jv_object_set(out.release(), L().jv_string_sized(m.key.data(), static_cast<int>(m.key.size())),
                                      m.value.release()));
    }
    return out;
  }

  json::Reader& in_;
  std::vector<std::string>* owned_;
  size_t released_ = 0;
  std::vector<Level> levels_;
  std::string scratch_;
};

}  // namespace

// Writes a result as JSON text, with a stack of its own: a filter builds values far deeper than
// the call stack would hold a walk of (`reduce range(1e5) as $x (null; [.])`). The frames are
// kept from one result of a run to the next, each object's key list with them. Outside the
// anonymous namespace: Value, a public class, refers to the run's.
class ResultWriter {
 public:
  // `v` is borrowed.
  void write(json::Writer& w, jv v) {
    depth_ = 0;
    const Unwind unwind{*this};
    writeOrOpen(w, OwnedJv(L().jv_copy(v)));
    while (depth_ > 0) {
      Frame& top = frames_[depth_ - 1];
      OwnedJv item;
      if (top.isObject) {
        if (top.next == top.keys.size()) {
          close(w);
          continue;
        }
        const auto [key, it] = top.keys[top.next++];
        w.key(key);
        item = OwnedJv(L().jv_object_iter_value(top.value.get(), it));
      } else {
        if (top.next == top.length) {
          close(w);
          continue;
        }
        item = OwnedJv(L().jv_array_get(top.value.lend(), static_cast<int>(top.next++)));
      }
      writeOrOpen(w, std::move(item));  // may move the frames: `top` is not used after
    }
  }

 private:
  struct Frame {
    OwnedJv value;  // the array or object being written
    bool isObject = false;
    size_t next = 0;  // the next element, or the next key of `keys`
    size_t length = 0;  // of an array
    // An object's keys in sorted byte order, with their places; the object holds their text.
    std::vector<std::pair<std::string_view, int>> keys;
  };
  // Drops what the frames hold however the writing ends (memory may run out in the writer).
  struct Unwind {
    ResultWriter& writer;
    ~Unwind() {
      for (size_t i = 0; i < writer.depth_; ++i) writer.frames_[i].value.reset();
      writer.depth_ = 0;
    }
  };

  void writeOrOpen(json::Writer& w, OwnedJv v) {
    switch (L().jv_get_kind(v.get())) {
      case JV_KIND_TRUE: return w.boolean(true);
      case JV_KIND_FALSE: return w.boolean(false);
      case JV_KIND_NUMBER: {
        const double d = L().jv_number_value(v.get());
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9223372036854775808.0 &&
            !(d == 0 && std::signbit(d))) {
          return w.integer(static_cast<int64_t>(d));
        }
        return w.number(d);
      }
      case JV_KIND_STRING: return w.string(stringView(v.get()));
      case JV_KIND_ARRAY: {
        Frame& frame = push();
        frame.isObject = false;
        frame.length = static_cast<size_t>(L().jv_array_length(v.lend()));
        frame.value = std::move(v);
        return w.beginArray();
      }
      case JV_KIND_OBJECT: {
        Frame& frame = push();
        frame.isObject = true;
        // jq keeps an object's keys in the order they were set; a sorted map's order is printed.
        const jv object = v.get();
        for (int it = L().jv_object_iter(object); L().jv_object_iter_valid(object, it);
             it = L().jv_object_iter_next(object, it)) {
          const OwnedJv key(L().jv_object_iter_key(object, it));
          frame.keys.emplace_back(stringView(key.get()), it);  // the object holds the key's text
        }
        std::sort(frame.keys.begin(), frame.keys.end());
        frame.value = std::move(v);
        return w.beginObject();
      }
      default: return w.null();
    }
  }

  Frame& push() {
    if (frames_.size() == depth_) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.next = 0;
    frame.keys.clear();
    return frame;
  }

  void close(json::Writer& w) {
    Frame& top = frames_[--depth_];
    top.value.reset();
    top.isObject ? w.endObject() : w.endArray();
  }

  std::vector<Frame> frames_;
  size_t depth_ = 0;  // frames in use
};

namespace {

// libjq reports "jq: error: MESSAGE at <top-level>, line N:\nSOURCE LINE<padding>" per
// error and then "jq: N compile errors". Keep the messages, without the prelude.
std::string compileErrorText(const std::vector<std::string>& messages) {
  const std::string echoedPrelude = "\n" + std::string(kPrelude);
  std::string out;
  std::string summary;
  for (std::string m : messages) {
    while (!m.empty() && (m.back() == ' ' || m.back() == '\n')) m.pop_back();
    if (m.starts_with("jq: error: ")) {
      m.erase(0, 11);
    } else if (m.starts_with("jq: ")) {
      summary = m.substr(4);
      continue;
    }
    for (size_t at; (at = m.find(echoedPrelude)) != std::string::npos;) {
      m.replace(at, echoedPrelude.size(), 1, '\n');  // not "\n": GCC 12 at -O3 warns of that (-Wrestrict)
    }
    if (!out.empty()) out += '\n';
    out += m;
  }
  if (out.empty()) out = summary.empty() ? "invalid jq expression" : summary;
  return out;
}

// The callbacks run inside libjq, whose frames cannot be unwound: memory running out in one
// (the only exception they can meet) ends the run with its report.
void gatherMessage(void* data, jv msg) {
  try {
    static_cast<std::vector<std::string>*>(data)->push_back(messageText(OwnedJv(msg)));
  } catch (...) {
    platform::oom::exitWithReport();
  }
}

// jq_init leaves the input callback unset (garbage under some allocators), so one that
// never has data is installed: input fails with "No more inputs" and inputs is empty.
jv noInput(jq_state*, void*) { return L().jv_invalid(); }

// As the jq command does: ["DEBUG:",value] on standard error.
void printDebug(void*, jv msg) {
  try {
    const OwnedJv line(
        L().jv_dump_string(L().jv_array_append(L().jv_array_append(L().jv_array(), L().jv_string("DEBUG:")), msg), 0));
    std::cerr << stringView(line.get()) << '\n';
  } catch (...) {
    platform::oom::exitWithReport();
  }
}

// Where libjq's allocations end when memory runs out. It aborts when this returns and cannot
// be unwound, so the run ends here with its report. libjq passes no data.
void outOfMemory(void*) { platform::oom::exitWithReport(); }

// Before libjq allocates for us: the report made in the run's error form as the flags now
// give it, and the handler in place. libjq keeps the handler per thread, and each compile,
// start and step of a state puts back the state's own (which jq_init leaves unset).
void guardAllocations() {
  platform::oom::prepareReport();
  L().jv_nomem_handler(outOfMemory, nullptr);
}

// libjq 1.6 reads $HOME/.jq into every filter it compiles (and a FIFO there hangs it); a
// filter sees jq's builtins only, so HOME is hidden from libjq while it compiles. libjq reads
// the C runtime's copy of the environment, which on Windows is apart from the system's.
class HomeHidden {
 public:
  HomeHidden() {
    const char* home = std::getenv("HOME");
    if (home == nullptr) return;
    saved_ = home;
#ifdef _WIN32
    std::wstring wide(256, L'\0');
    for (;;) {
      const DWORD n = ::GetEnvironmentVariableW(L"HOME", wide.data(), static_cast<DWORD>(wide.size()));
      if (n < wide.size()) {
        if (n > 0) savedWide_ = wide.substr(0, n);
        break;
      }
      wide.resize(n);
    }
    ::_putenv_s("HOME", "");
#else
    ::unsetenv("HOME");
#endif
  }
  ~HomeHidden() {
    if (!saved_) return;
#ifdef _WIN32
    ::_putenv_s("HOME", saved_->c_str());
    // The system's copy as it was, not as the C runtime's code page gives it back.
    if (savedWide_) ::SetEnvironmentVariableW(L"HOME", savedWide_->c_str());
#else
    ::setenv("HOME", saved_->c_str(), 1);
#endif
  }
  HomeHidden(const HomeHidden&) = delete;
  HomeHidden& operator=(const HomeHidden&) = delete;

 private:
  std::optional<std::string> saved_;
#ifdef _WIN32
  std::optional<std::wstring> savedWide_;
#endif
};

}  // namespace

Result<> load() {
  TRY(loadLib());
  return {};
}

struct Input::Held {
  OwnedJv value;
};

Input::Input(std::unique_ptr<Held> held) : held_(std::move(held)) {}
Input::Input(Input&&) noexcept = default;
Input& Input::operator=(Input&& other) noexcept {
  Input dropped(std::move(*this));  // freed as the destructor frees it
  held_ = std::move(other.held_);
  return *this;
}
Input::~Input() {
  if (held_ && held_->value.held()) stack::runDeep([&] { held_.reset(); });
}

Result<Input> Input::read(std::span<const std::string_view> pieces, std::vector<std::string>* owned) {
  TRY(loadLib());
  Input input(std::make_unique<Held>());
  TRY(stack::runDeep([&]() -> Result<> {
    guardAllocations();
    json::Reader in(pieces, json::Reader::kMaxPrintedDepth);  // the text the program printed
    input.held_->value = TRY(Builder(in, owned).value());
    return in.end();
  }));
  return input;
}

Result<Input> Input::read(std::span<const std::string_view> pieces) { return read(pieces, nullptr); }

Result<Input> Input::read(std::vector<std::string>&& pieces) {
  std::vector<std::string> owned = std::move(pieces);
  const std::vector<std::string_view> views(owned.begin(), owned.end());
  return read(views, &owned);
}

std::optional<std::string_view> Value::text() const {
  const jv v = static_cast<const OwnedJv*>(v_)->get();
  if (L().jv_get_kind(v) != JV_KIND_STRING) return std::nullopt;
  return stringView(v);
}

void Value::write(json::Writer& w) const { writer_.write(w, static_cast<const OwnedJv*>(v_)->get()); }

struct Program::Impl {
  jq_state* state = nullptr;
  std::vector<std::string> messages;
  ~Impl() {
    if (state != nullptr) stack::runDeep([&] { L().jq_teardown(&state); });
  }
};

Program::~Program() = default;

Result<std::unique_ptr<Program>> Program::compile(std::string_view filter) {
  // libjq reads a C string: a NUL would silently cut the filter short.
  if (filter.find('\0') != std::string_view::npos) return fail("jq expression contains a NUL byte");
  TRY(loadLib());
  std::unique_ptr<Program> program(new Program());
  program->impl_ = std::make_unique<Impl>();
  TRY(stack::runDeep([&] { return program->compileHere(filter); }));
  return program;
}

Result<> Program::compileHere(std::string_view filter) {
  guardAllocations();
  Impl& impl = *impl_;
  impl.state = L().jq_init();
  if (impl.state == nullptr) return fail("cannot initialise jq");
  L().jq_set_nomem_handler(impl.state, outOfMemory, nullptr);
  L().jq_set_error_cb(impl.state, gatherMessage, &impl.messages);
  L().jq_set_debug_cb(impl.state, printDebug, nullptr);
  L().jq_set_input_cb(impl.state, noInput, nullptr);
  // No module search path: import and include find nothing.
  L().jq_set_attr(impl.state, L().jv_string("JQ_LIBRARY_PATH"), L().jv_array());
  std::string text(kPrelude);
  text += filter;
  bool compiled = false;
  {
    const HomeHidden hidden;
    compiled = L().jq_compile(impl.state, text.c_str());
  }
  if (!compiled) {
    return fail(Error::withPayload(compileErrorText(impl.messages), platform::text::OwnLineBreaks{}));
  }
  impl.messages.clear();
  return {};
}

Result<> Program::run(Input input, const std::function<Result<>(const Value& result)>& onResult) {
  return stack::runDeep([&] { return runHere(std::move(input), onResult); });
}

Result<> Program::runHere(Input input, const std::function<Result<>(const Value& result)>& onResult) {
  jq_state* jq = impl_->state;
  ResultWriter writer;
  L().jq_start(jq, input.held_->value.release(), 0);
  for (;;) {
    // Dropped however the callback ends, by an error it returns or by an exception it throws.
    OwnedJv result(L().jq_next(jq));
    if (isValid(result.get())) {
      TRY(onResult(Value(&result, writer)));
      continue;
    }
    if (L().jq_halted(jq)) {
      // halt ends the results; halt_error (which sets an exit code) is an error.
      if (!isValid(OwnedJv(L().jq_get_exit_code(jq)).get())) return {};
      OwnedJv message(L().jq_get_error_message(jq));
      if (!isValid(message.get())) return fail("halt_error");
      std::string text = messageText(std::move(message));
      if (text.ends_with('\n')) text.pop_back();
      return fail(text);
    }
    if (L().jv_invalid_has_msg(result.lend())) return fail(messageText(OwnedJv(L().jv_invalid_get_msg(result.release()))));
    return {};
  }
}

}  // namespace platform::jq

#ifndef _WIN32
extern "C" jv_kind jv_get_kind(jv v) { return platform::jq::L().jv_get_kind(v); }
#endif
