/*
 * Turns a command's results and failures into text on a stream and reports each failed step under
 * its own prefix. JSON requests meet in writeJSON, which either prints the encoded value or, when
 * the options carry jq settings, sends its text on to filterText, whose results come out through
 * writeJQValue. RenderList and Success pick the JSON or the human form by format name. Table rows
 * gather as tab-separated text and are aligned at print time. RenderCommandError first has
 * classifyError sort the error into a kind, then writes it as JSON or as an escaped "Error:" line.
 */
#include "internal/output/output.hpp"

#include "internal/auth/missing_token.hpp"
#include "platform/jq/jq.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/tabwriter.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

namespace tarn::output {

using platform::Error;
using platform::Result;

namespace {

constexpr std::string_view missingTokenHint =
    "Run `tarn auth login add <name> --token \"$TARNHOLD_TOKEN\"` or set TARNHOLD_TOKEN.";
// Reaches the user in the JSON report alone; the text form prints just the error line.
constexpr std::string_view confirmHint = "Pass --yes to confirm this destructive operation.";

// Flushed at once: a buffered standard output would otherwise fail only after the
// command has reported success (a full disk, a closed pipe).
Result<> writeText(std::ostream& w, std::string_view text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  w.flush();
  // Stream failure is sticky, so this also catches a write that failed earlier, which is why
  // JSONText may leave its piece writes unchecked.
  if (!w) return platform::fail("short write");
  return {};
}

// The text is completed in memory and the writer's status checked before a caller sees it, so a
// value that cannot be encoded, such as a NaN, leaves the output untouched.
Result<std::string> encodeText(const Encodable& value, bool indent) {
  std::string text;
  platform::json::Writer writer(text, indent);
  value.encodeTo(writer);
  TRY(writer.status());
  return text;
}

// Options run in list order and a later one overwrites the same field: jq ".[0].id" followed by
// ".[1].id" leaves the second. An expression and a compiled program sit in different fields, so
// both can be set at once.
renderOptions applyOptions(const std::vector<RenderOption>& options) {
  renderOptions settings;
  for (const auto& option : options) {
    if (option) option(settings);
  }
  return settings;
}

// Writes each result as the program yields it, so results printed before a later failure stay in
// the output.
Result<> runJQ(std::ostream& w, platform::jq::Input input, platform::jq::Program& program, bool compact) {
  // A failed write stops the run too; it must not be reported as the expression's error.
  std::optional<Error> writeError;
  auto ran = program.run(std::move(input), [&](const platform::jq::Value& result) -> Result<> {
    auto written = writeJQValue(w, result, compact);
    if (!written) writeError = written.error();
    return written;
  });
  // Checked before `ran`: a failed write fails the run as well, and its error already says "write
  // jq output", so it must not gain the "run jq expression" prefix.
  if (writeError) return platform::fail(std::move(*writeError));
  if (!ran) return platform::wrapErr("run jq expression", std::move(ran).error());
  return {};
}

// The value's JSON for jq, as one piece.
Result<std::vector<std::string>> jqText(const Encodable& value) {
  std::vector<std::string> pieces;
  pieces.push_back(TRY_WRAP("marshal jq input", encodeText(value, false)));
  return pieces;
}

Result<platform::jq::Input> jqInput(std::vector<std::string>&& pieces) {
  return TRY_WRAP("prepare jq input", platform::jq::Input::read(std::move(pieces)));
}

// The JSON text through the filter the settings carry.
Result<> filterText(std::ostream& w, std::vector<std::string>&& pieces, const renderOptions& settings,
                    bool compact) {
  // A compiled program skips loading and compiling, so just reading the input and running it can
  // fail here.
  if (settings.jqProgram) return runJQ(w, TRY(jqInput(std::move(pieces))), *settings.jqProgram, compact);
  // The input is built in libjq's values, so the library is loaded first; failing that is the
  // expression's failure, as when it is compiled.
  TRY_WRAP("parse jq expression", platform::jq::load());
  // The input is read ahead of compiling, so when both the JSON and the expression are bad, the
  // error about the JSON is the one returned.
  auto input = TRY(jqInput(std::move(pieces)));
  auto program = TRY_WRAP("parse jq expression", platform::jq::Program::compile(settings.jq));
  return runJQ(w, std::move(input), *program, compact);
}

Result<> writeJSON(std::ostream& w, const Encodable& value, const std::vector<RenderOption>& options,
                   bool compact) {
  auto settings = applyOptions(options);
  // An empty expression means no filter here, so a flag left unset can be passed through WithJQ
  // unchanged.
  if (settings.jqProgram || !settings.jq.empty()) return filterText(w, TRY(jqText(value)), settings, compact);
  auto text = encodeText(value, !compact);
  if (!text) return platform::wrapErr("write json", std::move(text).error());
  text->push_back('\n');
  auto written = writeText(w, *text);
  if (!written) return platform::wrapErr("write json", std::move(written).error());
  return {};
}

bool isTableFormat(std::string_view format) { return format == "table" || format.empty(); }

}  // namespace

// The closure owns the expression and copies it into the settings, so one option can be applied
// many times.
RenderOption WithJQ(std::string expression) {
  return [expression = std::move(expression)](renderOptions& settings) { settings.jq = expression; };
}

RenderOption WithJQProgram(std::shared_ptr<platform::jq::Program> program) {
  return [program = std::move(program)](renderOptions& settings) { settings.jqProgram = program; };
}

Result<> JSON(std::ostream& w, const Encodable& value, const std::vector<RenderOption>& options) {
  return writeJSON(w, value, options, false);
}

Result<> JSONCompact(std::ostream& w, const Encodable& value,
                     const std::vector<RenderOption>& options) {
  return writeJSON(w, value, options, true);
}

// The pieces are printed as they are; `compact` affects jq results alone. The encoding status is
// looked at before any output, and its prefix depends on the path: "marshal jq input" with a
// filter, "write json" without.
Result<> JSONText(std::ostream& w, std::vector<std::string>&& pieces, const Result<>& encoded, bool compact,
                  const std::vector<RenderOption>& options) {
  auto settings = applyOptions(options);
  const bool jq = settings.jqProgram || !settings.jq.empty();
  if (!encoded) return platform::wrapErr(jq ? "marshal jq input" : "write json", encoded.error());
  if (jq) return filterText(w, std::move(pieces), settings, compact);
  for (const auto& piece : pieces) w.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  auto written = writeText(w, "\n");
  if (!written) return platform::wrapErr("write json", std::move(written).error());
  return {};
}

Result<platform::jq::Input> jsonValue(const Encodable& value) { return jqInput(TRY(jqText(value))); }

// A text result skips JSON encoding altogether, so `<b>&` prints as such, while the same text
// inside an array is quoted and escaped. A result that JSON cannot hold fails before any of it is
// written.
Result<> writeJQValue(std::ostream& w, const platform::jq::Value& result, bool compact) {
  std::string text;
  if (auto raw = result.text()) {
    text = *raw;
  } else {
    platform::json::Writer writer(text, !compact);
    result.write(writer);
    auto encoded = writer.status();
    if (!encoded) return platform::wrapErr("write jq output", std::move(encoded).error());
  }
  text.push_back('\n');
  auto written = writeText(w, text);
  if (!written) return platform::wrapErr("write jq output", std::move(written).error());
  return {};
}

// Goes straight to filterText, so an empty expression is compiled here instead of meaning "no
// filter" as it does in writeJSON.
Result<> JQ(std::ostream& w, const Encodable& value, std::string_view expression, bool compact) {
  return filterText(w, TRY(jqText(value)), renderOptions{.jq = std::string(expression)}, compact);
}

// The options matter to the JSON formats alone; with a table, even a malformed jq expression goes
// unnoticed.
Result<> RenderList(std::ostream& w, std::string_view format, const Rows& rows,
                    const Encodable& value, const std::vector<RenderOption>& options) {
  if (format == "json") return JSON(w, value, options);
  if (format == "json-compact") return JSONCompact(w, value, options);
  if (isTableFormat(format)) return Table(w, rows);
  return platform::fail("unsupported output format " + platform::text::quote(format));
}

// Every format other than the two JSON names takes the message path, where control characters are
// escaped so that the message stays on one line.
Result<> Success(std::ostream& w, std::string_view format, std::string_view message,
                 const Encodable& value, bool quiet, const std::vector<RenderOption>& options) {
  if (format == "json") return JSON(w, value, options);
  if (format == "json-compact") return JSONCompact(w, value, options);
  if (quiet) return {};
  std::string line = platform::text::escapeControls(message);
  line.push_back('\n');
  return writeText(w, line);
}

namespace {

// Cells are joined by tabs and the row ended by a line break, the two marks the aligner splits on.
// An empty row gives a bare line break, which separates the blocks aligned around it.
void appendRow(std::string& out, const std::vector<std::string>& row) {
  // A tab or line break in a cell would forge columns and rows.
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += '\t';
    out += platform::text::escapeControls(row[i]);
  }
  out += '\n';
}

}  // namespace

Result<> Table(std::ostream& w, const Rows& rows) {
  TableText table;
  for (const auto& row : rows) table.add(row);
  return table.print(w);
}

void TableText::add(const std::vector<std::string>& row) { appendRow(text_, row); }

Result<> TableText::print(std::ostream& w, const Rows& first) {
  platform::text::TabWriter aligner(w, 0, 2);
  if (!first.empty()) {
    std::string head;
    for (const auto& row : first) appendRow(head, row);
    aligner.write(head);
  }
  // The text is handed over and the member reset before the flush, so the table is empty
  // afterwards even if printing fails. A second print would show just its own `first` rows.
  aligner.take(std::move(text_));
  text_ = std::string();
  TRY_WRAP("flush table", aligner.flush());
  return {};
}

// The message is built before the context and cause are moved from. Keeping the cause lets
// classifyError still find the service's status underneath.
Error partialSuccess(std::string context, Error cause) {
  std::string message = context + ": " + cause.message();
  return Error::withPayload(std::move(message), PartialSuccess{std::move(context)}, std::move(cause));
}

// The first match decides, so order matters: a 415 "Unsupported Media Type" stays "api", and a
// network error mentioning "unsupported" stays "network". Payloads are found through wrapping. An
// error that matches nothing is "validation".
ErrorResponse classifyError(const Error& err) {
  ErrorResponse response{.Error = err.message(), .Kind = "validation"};
  if (const auto* api = err.as<tarnhold::Error>()) {
    response.Kind = "api";
    response.Status = api->StatusCode;
    response.RequestID = api->RequestID;
    // The service's own words replace every context that wrapped them.
    if (!api->Message.empty()) {
      const auto* partial = err.as<PartialSuccess>();
      response.Error = partial ? partial->Context + ": " + api->Message : api->Message;
    }
    if (api->StatusCode == 404) response.Kind = "not_found";
  } else if (err.is(auth::ErrMissingToken())) {
    response.Kind = "auth";
    // The bare message replaces the text, dropping contexts such as "resolve credentials".
    response.Error = auth::ErrMissingToken().message();
  } else if (err.is(platform::ErrCancelled())) {
    response.Kind = "cancelled";
  } else if (err.as<platform::NetworkError>() != nullptr) {
    response.Kind = "network";
  } else if (platform::text::toLower(err.message()).find("unsupported") != std::string::npos) {
    response.Kind = "unsupported";
  }
  return response;
}

Result<> RenderCommandError(std::ostream& w, const std::optional<Error>& err, bool json,
                            std::string_view commandPath) {
  if (!err) return {};
  ErrorResponse response = classifyError(*err);
  response.Command = std::string(commandPath);
  const bool missingToken = err->is(auth::ErrMissingToken());
  if (missingToken) response.Hint = std::string(missingTokenHint);
  // Searches the original error, since response.Error may by now hold just the service's message.
  // It would replace the token hint if both applied.
  if (err->message().find("requires --yes") != std::string::npos) response.Hint = std::string(confirmHint);

  if (json) return JSON(w, response);

  // What the service or the user wrote is shown, never obeyed by the terminal; a line
  // break in it would forge a second "Error:" line.
  const std::string message =
      platform::text::escapeControls(response.Error, err->as<platform::text::OwnLineBreaks>() != nullptr);
  std::string text;
  if (missingToken) {
    text = "Error: " + auth::ErrMissingToken().message() + "\n" + std::string(missingTokenHint) + "\n";
  } else if (response.Status <= 0) {
    text = "Error: " + message + "\n";
  } else if (!response.RequestID.empty()) {
    text = "Error: " + message + " (status " + std::to_string(response.Status) + ", request " +
           platform::text::escapeControls(response.RequestID) + ")\n";
  } else {
    text = "Error: " + message + " (status " + std::to_string(response.Status) + ")\n";
  }
  return writeText(w, text);
}

}  // namespace tarn::output
