// jq filters on libjq with default settings only: no environment (env and $ENV are {}),
// no modules, no input functions. Results come one by one, each a value or an error.
// Our choices: error(null) is an error ("null (null) not a string"); halt ends the results
// and halt_error is an error with its message; debug prints ["DEBUG:",value] on std::cerr;
// input fails with "No more inputs" and inputs yields nothing. The input is built from JSON
// text straight into jq's values, and results are written straight to JSON text: no document
// in between. libjq frees, compares and measures values with a call per level, and a filter
// builds them as deep as memory holds: reading the input, compiling, running (with the
// callbacks that print) and freeing run on a deep stack (platform/stack.hpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::json {
class Writer;
}

namespace platform::jq {

class ResultWriter;

// Loads libjq (once); compile() and Input::read() do it themselves.
Result<> load();

// The value a filter runs over.
class Input {
 public:
  Input(Input&&) noexcept;
  Input& operator=(Input&&) noexcept;
  ~Input();
  // JSON text, in pieces read as if joined (each ending between two tokens), as jq's value:
  // the keys of an object in sorted byte order and of duplicated keys the last, every number
  // a double. Errors are the JSON reader's, the nesting limit of its walks included.
  static Result<Input> read(std::span<const std::string_view> pieces);
  // The same, releasing each piece once it has been read past.
  static Result<Input> read(std::vector<std::string>&& pieces);

 private:
  friend class Program;
  struct Held;
  explicit Input(std::unique_ptr<Held> held);
  static Result<Input> read(std::span<const std::string_view> pieces, std::vector<std::string>* owned);
  std::unique_ptr<Held> held_;
};

// One result of a run, valid while the callback that receives it runs.
class Value {
 public:
  // The text of a string result; nothing for any other kind.
  std::optional<std::string_view> text() const;
  // The value as JSON: object keys in sorted byte order; integral finite numbers below 2^63
  // in size (but -0) as integers, the rest as doubles (NaN and infinities set the writer's
  // error).
  void write(json::Writer& w) const;

 private:
  friend class Program;
  Value(const void* v, ResultWriter& writer) : v_(v), writer_(writer) {}
  const void* v_;  // what holds the result, borrowed
  ResultWriter& writer_;  // the run's
};

class Program {
 public:
  ~Program();
  // Parses one filter; a failure carries libjq's message.
  static Result<std::unique_ptr<Program>> compile(std::string_view filter);
  // Runs over one value; `onResult` receives each result in turn (a returned error stops
  // the run and is returned), on the run's thread. An error of the filter itself is returned
  // as an error.
  Result<> run(Input input, const std::function<Result<>(const Value& result)>& onResult);

 private:
  Program() = default;
  Result<> compileHere(std::string_view filter);
  Result<> runHere(Input input, const std::function<Result<>(const Value& result)>& onResult);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::jq
