// jq filters on libjq with default settings only: no environment (env and $ENV are {}),
// no modules, no input functions. Results come one by one, each a value or an error.
// Our choices: error(null) is an error ("null (null) not a string"); halt ends the results
// and halt_error is an error with its message; debug prints ["DEBUG:",value] on std::cerr;
// input fails with "No more inputs" and inputs yields nothing; integral numbers come back
// as integers, others (NaN and infinities included) as doubles.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/error.hpp"

namespace platform::jq {

class Program {
 public:
  ~Program();
  // Parses one filter; a failure carries libjq's message.
  static Result<std::unique_ptr<Program>> compile(std::string_view filter);
  // Runs over one value; `onResult` receives each result in turn (a returned error stops
  // the run and is returned). An error of the filter itself is returned as an error.
  Result<> run(const nlohmann::json& input,
               const std::function<Result<>(const nlohmann::json& result)>& onResult);

 private:
  Program() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::jq
