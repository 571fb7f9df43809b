// Results and errors as text: the tab-aligned table, indented and one-line JSON, jq
// filtering, the dispatchers by output format, and the error report of a failed command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/jq/jq.hpp"
#include "platform/json/codec.hpp"
#include "platform/json/record.hpp"

namespace tarn::output {

// The JSON error object printed instead of the "Error: " line under a JSON flag.
struct ErrorResponse {
  std::string Error;
  std::string Kind;
  int64_t Status = 0;
  std::string RequestID;
  std::string Command;
  std::string Hint;
};

template <std::same_as<ErrorResponse> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("ErrorResponse",
                field("error", &R::Error, Written::Always),
                field("kind", &R::Kind),
                field("status", &R::Status),
                field("request_id", &R::RequestID),
                field("command", &R::Command),
                field("hint", &R::Hint));
}

struct renderOptions {
  std::string jq;
  std::shared_ptr<platform::jq::Program> jqProgram;  // compiled already; wins over jq
};
// An empty option in a list is skipped.
using RenderOption = std::function<void(renderOptions&)>;
RenderOption WithJQ(std::string expression);
RenderOption WithJQProgram(std::shared_ptr<platform::jq::Program> program);

// The first row is the header.
using Rows = std::vector<std::vector<std::string>>;

using platform::json::Encodable;

platform::Result<> JSON(std::ostream& w, const Encodable& value,
                        const std::vector<RenderOption>& options = {});
platform::Result<> JSONCompact(std::ostream& w, const Encodable& value,
                               const std::vector<RenderOption>& options = {});
platform::Result<> JQ(std::ostream& w, const Encodable& value, std::string_view expression,
                      bool compact);

// The value as the jq program sees it: its JSON read into jq's values (numbers as doubles).
platform::Result<platform::jq::Input> jsonValue(const Encodable& value);
// A text result raw, anything else as JSON; one line break after each.
platform::Result<> writeJQValue(std::ostream& w, const platform::jq::Value& result, bool compact);

// What JSON or JSONCompact prints for a value whose text is already written, in pieces, in
// the form's layout; `encoded` is its writer's status. jq, when asked, reads the pieces as
// one text, so each must end between two tokens, and releases each once it is read.
platform::Result<> JSONText(std::ostream& w, std::vector<std::string>&& pieces, const platform::Result<>& encoded,
                            bool compact, const std::vector<RenderOption>& options = {});

// "table" or "" prints the rows; the JSON formats print the value.
platform::Result<> RenderList(std::ostream& w, std::string_view format, const Rows& rows,
                              const Encodable& value, const std::vector<RenderOption>& options = {});
// JSON formats print the value even when quiet; otherwise the message unless quiet.
platform::Result<> Success(std::ostream& w, std::string_view format, std::string_view message,
                           const Encodable& value, bool quiet,
                           const std::vector<RenderOption>& options = {});
platform::Result<> Table(std::ostream& w, const Rows& rows);

// A table whose rows arrive one at a time, held as their text until it is printed (the
// column widths need every row): what Table prints for `first` and then the rows added.
class TableText {
 public:
  void add(const std::vector<std::string>& row);
  platform::Result<> print(std::ostream& w, const Rows& first = {});
  // How much text the rows added so far make; cut() drops the rows added after that.
  size_t size() const { return text_.size(); }
  void cut(size_t size) { text_.resize(size); }

 private:
  std::string text_;
};

// Payload of an error that reports a change already made before a later request failed
// ("issue #12 created, but linking to parent #3 failed"): the report keeps that context
// before the service's message, which otherwise replaces the whole text.
struct PartialSuccess {
  std::string Context;
};
// "context: cause", carrying the context as a `PartialSuccess` and keeping the cause.
platform::Error partialSuccess(std::string context, platform::Error cause);

ErrorResponse classifyError(const platform::Error& err);
// Writes nothing for an absent error. The JSON form is never filtered by jq.
platform::Result<> RenderCommandError(std::ostream& w, const std::optional<platform::Error>& err,
                                      bool json, std::string_view commandPath);

}  // namespace tarn::output
