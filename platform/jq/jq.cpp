#include "platform/jq/jq.hpp"

#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern "C" {
#include <jq.h>
}

namespace platform::jq {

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

std::string stringOf(jv s) {  // borrows s
  return std::string(jv_string_value(s), static_cast<size_t>(jv_string_length_bytes(jv_copy(s))));
}

// A message value as text: strings raw, anything else as its JSON text. Consumes msg.
std::string messageText(jv msg) {
  std::string out;
  if (jv_get_kind(msg) == JV_KIND_STRING) {
    out = stringOf(msg);
    jv_free(msg);
  } else {
    jv dumped = jv_dump_string(msg, 0);
    out = stringOf(dumped);
    jv_free(dumped);
  }
  return out;
}

jv toJv(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::boolean:
      return jv_bool(v.get<bool>());
    case T::number_integer:
      return jv_number(static_cast<double>(v.get<int64_t>()));
    case T::number_unsigned:
      return jv_number(static_cast<double>(v.get<uint64_t>()));
    case T::number_float:
      return jv_number(v.get<double>());
    case T::string: {
      const auto& s = v.get_ref<const std::string&>();
      return jv_string_sized(s.data(), static_cast<int>(s.size()));
    }
    case T::array: {
      jv out = jv_array_sized(static_cast<int>(v.size()));
      for (const auto& item : v) out = jv_array_append(out, toJv(item));
      return out;
    }
    case T::object: {
      // The document's map is sorted, so jq sees the keys in sorted order too.
      jv out = jv_object();
      for (const auto& [key, item] : v.items()) {
        out = jv_object_set(out, jv_string_sized(key.data(), static_cast<int>(key.size())),
                            toJv(item));
      }
      return out;
    }
    default:  // null; binary and discarded values do not come from JSON text
      return jv_null();
  }
}

// Consumes v.
nlohmann::json fromJv(jv v) {
  nlohmann::json out;
  switch (jv_get_kind(v)) {
    case JV_KIND_TRUE:
      out = true;
      break;
    case JV_KIND_FALSE:
      out = false;
      break;
    case JV_KIND_NUMBER: {
      // Integral values are handed on as integers; the rest (NaN and infinities included)
      // as doubles.
      double d = jv_number_value(v);
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9223372036854775808.0 &&
          !(d == 0 && std::signbit(d))) {
        out = static_cast<int64_t>(d);
      } else {
        out = d;
      }
      break;
    }
    case JV_KIND_STRING:
      out = stringOf(v);
      break;
    case JV_KIND_ARRAY: {
      out = nlohmann::json::array();
      const int n = jv_array_length(jv_copy(v));
      for (int i = 0; i < n; ++i) out.push_back(fromJv(jv_array_get(jv_copy(v), i)));
      break;
    }
    case JV_KIND_OBJECT: {
      out = nlohmann::json::object();
      for (int it = jv_object_iter(v); jv_object_iter_valid(v, it);
           it = jv_object_iter_next(v, it)) {
        jv key = jv_object_iter_key(v, it);
        out[stringOf(key)] = fromJv(jv_object_iter_value(v, it));
        jv_free(key);
      }
      break;
    }
    default:
      break;  // null
  }
  jv_free(v);
  return out;
}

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
      m.replace(at, echoedPrelude.size(), "\n");
    }
    if (!out.empty()) out += '\n';
    out += m;
  }
  if (out.empty()) out = summary.empty() ? "invalid jq expression" : summary;
  return out;
}

void gatherMessage(void* data, jv msg) {
  static_cast<std::vector<std::string>*>(data)->push_back(messageText(msg));
}

// jq_init leaves the input callback unset (garbage under some allocators), so one that
// never has data is installed: input fails with "No more inputs" and inputs is empty.
jv noInput(jq_state*, void*) { return jv_invalid(); }

// As the jq command does: ["DEBUG:",value] on standard error.
void printDebug(void*, jv msg) {
  jv line = jv_dump_string(JV_ARRAY_2(jv_string("DEBUG:"), msg), 0);
  std::cerr << stringOf(line) << '\n';
  jv_free(line);
}

}  // namespace

struct Program::Impl {
  jq_state* state = nullptr;
  std::vector<std::string> messages;
  ~Impl() {
    if (state != nullptr) jq_teardown(&state);
  }
};

Program::~Program() = default;

Result<std::unique_ptr<Program>> Program::compile(std::string_view filter) {
  // libjq reads a C string: a NUL would silently cut the filter short.
  if (filter.find('\0') != std::string_view::npos) return fail("jq expression contains a NUL byte");
  std::unique_ptr<Program> program(new Program());
  program->impl_ = std::make_unique<Impl>();
  Impl& impl = *program->impl_;
  impl.state = jq_init();
  if (impl.state == nullptr) return fail("cannot initialise jq");
  jq_set_error_cb(impl.state, gatherMessage, &impl.messages);
  jq_set_debug_cb(impl.state, printDebug, nullptr);
  jq_set_input_cb(impl.state, noInput, nullptr);
  // No module search path: import and include find nothing.
  jq_set_attr(impl.state, jv_string("JQ_LIBRARY_PATH"), jv_array());
  std::string text(kPrelude);
  text += filter;
  if (!jq_compile(impl.state, text.c_str())) return fail(compileErrorText(impl.messages));
  impl.messages.clear();
  return program;
}

Result<> Program::run(const nlohmann::json& input,
                      const std::function<Result<>(const nlohmann::json& result)>& onResult) {
  jq_state* jq = impl_->state;
  jq_start(jq, toJv(input), 0);
  for (;;) {
    jv result = jq_next(jq);
    if (jv_is_valid(result)) {
      TRY(onResult(fromJv(result)));
      continue;
    }
    if (jq_halted(jq)) {
      // halt ends the results; halt_error (which sets an exit code) is an error.
      jv_free(result);
      jv code = jq_get_exit_code(jq);
      const bool withError = jv_is_valid(code);
      jv_free(code);
      if (!withError) return {};
      jv message = jq_get_error_message(jq);
      if (!jv_is_valid(message)) {
        jv_free(message);
        return fail("halt_error");
      }
      std::string text = messageText(message);
      if (text.ends_with('\n')) text.pop_back();
      return fail(text);
    }
    if (jv_invalid_has_msg(jv_copy(result))) return fail(messageText(jv_invalid_get_msg(result)));
    jv_free(result);
    return {};
  }
}

}  // namespace platform::jq
