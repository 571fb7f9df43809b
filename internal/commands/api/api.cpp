#include "internal/commands/api/api.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/auth/credentials.hpp"
#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/fs/fs.hpp"
#include "platform/http/http.hpp"
#include "platform/http/url.hpp"
#include "platform/json/decode.hpp"
#include "platform/json/value_end.hpp"
#include "platform/json/writer.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::api {

namespace cli = platform::cli;
namespace http = platform::http;
namespace text = platform::text;
using platform::fail;
using common::NewCommand;
using common::withDefault;
using platform::Result;
using text::quote;

std::function<Result<std::string>()> detectCurrentBranch = [] {
  return platform::process::output("git", {"branch", "--show-current"});
};

namespace {

constexpr std::string_view mediaType = "application/vnd.tarnhold.object+json;version=latest";
constexpr size_t errorBodyLimit = 4096;
// A body the command does not use (under --silent, or blanks after the JSON value) is read
// to its end up to this size, so that the connection serves the next request; past it the
// connection is dropped instead.
constexpr int64_t readToEndLimit = static_cast<int64_t>(http::kMaxUnusedBodyBytes);

using FieldValue = std::variant<std::string, bool, int64_t, double, std::nullptr_t>;
using HeaderMap = std::map<std::string, std::vector<std::string>>;

// Looks up {owner}, {repo} and {branch} at most once per run.
class placeholderExpander {
 public:
  explicit placeholderExpander(const cli::Command& cmd) : cmd_(cmd) {}

  Result<std::string> expand(std::string s) {
    if (s.find('{') == std::string::npos) return s;
    for (std::string_view name : {"owner", "repo", "branch"}) {
      const std::string placeholder = "{" + std::string(name) + "}";
      if (s.find(placeholder) == std::string::npos) continue;
      const std::string v = TRY(value(name));
      std::string out;
      size_t from = 0;
      for (size_t at; (at = s.find(placeholder, from)) != std::string::npos; from = at + placeholder.size()) {
        out.append(s, from, at - from);
        out += v;
      }
      out.append(s, from);
      s = std::move(out);
    }
    return s;
  }

 private:
  Result<std::string> value(std::string_view name) {
    if (name == "branch") {
      if (!branch_) {
        auto b = detectCurrentBranch();
        std::string trimmed = b ? text::trimSpace(*b) : "";
        if (trimmed.empty()) {
          return fail("current git branch is required for {branch}; run in a git repository with a checked-out branch");
        }
        branch_ = std::move(trimmed);
      }
      return *branch_;
    }
    if (!repo_) repo_ = TRY(flags::ResolveRepoContext(cmd_)).Repo;
    return name == "owner" ? repo_->Owner : repo_->Name;
  }

  const cli::Command& cmd_;
  std::optional<flags::RepoRef> repo_;
  std::optional<std::string> branch_;
};

FieldValue typedValue(const std::string& s) {
  if (s == "null") return nullptr;
  if (s == "true") return true;
  if (s == "false") return false;
  // Only the integer's own canonical spelling: "007", "+5" and "-0" stay text.
  if (auto n = text::parseInt64(s); n && std::to_string(*n) == s) return *n;
  if (s.find_first_of(".eE") != std::string::npos) {
    if (auto d = text::parseDouble(s)) return *d;
  }
  return s;
}

struct parsedField {
  std::string key;
  std::string value;
};

Result<parsedField> parseField(const std::string& entry) {
  size_t eq = entry.find('=');
  std::string key = eq == std::string::npos ? "" : text::trimSpace(std::string_view(entry).substr(0, eq));
  if (key.empty()) return fail(fmt::format("field {} must be in key=value form", quote(entry)));
  return parsedField{std::move(key), entry.substr(eq + 1)};
}

Result<std::string> encodeFields(const std::map<std::string, FieldValue>& fields) {
  std::string out;
  platform::json::Writer w(out, false);
  w.beginObject();
  for (const auto& [key, value] : fields) {
    w.key(key);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) w.string(v);
          else if constexpr (std::is_same_v<T, bool>) w.boolean(v);
          else if constexpr (std::is_same_v<T, int64_t>) w.integer(v);
          else if constexpr (std::is_same_v<T, double>) w.number(v);
          else w.null();
        },
        value);
  }
  w.endObject();
  TRY_WRAP("encode request body", w.status());
  return out;
}

// The body to send, or none.
Result<std::optional<std::string>> requestBody(const cli::Command& cmd, placeholderExpander& expander) {
  const std::string input = cmd.String("input");
  if (!text::trimSpace(input).empty()) {
    auto stdinStream = platform::fs::File::stdinStream();
    auto reader = TRY(flags::OpenInput(input, *stdinStream));
    auto body = flags::ReadInput(*reader, "--input");
    if (!body && body.error().as<platform::io::TooLarge>() == nullptr) {
      return platform::wrapErr("read request body", std::move(body).error());
    }
    return body;
  }
  const auto raw = cmd.StringList("raw-field");
  const auto typed = cmd.StringList("field");
  if (raw.empty() && typed.empty()) return std::nullopt;
  std::map<std::string, FieldValue> fields;
  for (const auto& entry : raw) {
    auto f = TRY(parseField(entry));
    fields[f.key] = TRY(expander.expand(f.value));
  }
  for (const auto& entry : typed) {
    auto f = TRY(parseField(entry));
    fields[f.key] = typedValue(TRY(expander.expand(f.value)));
  }
  return TRY(encodeFields(fields));
}

Result<HeaderMap> requestHeaders(const cli::Command& cmd, bool hasBody) {
  HeaderMap headers = {{"Accept", {std::string(mediaType)}}};
  if (hasBody) headers["Content-Type"] = {"application/json"};
  for (const auto& entry : cmd.StringList("header")) {
    size_t colon = entry.find(':');
    std::string name = colon == std::string::npos ? "" : text::trimSpace(std::string_view(entry).substr(0, colon));
    if (name.empty()) return fail(fmt::format("invalid header {}; use 'Name: value'", quote(entry)));
    headers[http::Headers::canonical(name)] = {text::trimSpace(std::string_view(entry).substr(colon + 1))};
  }
  return headers;
}

// Bytes a request target may not carry as they are, escaped; existing escapes are kept.
std::string wireQuery(std::string_view q) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : q) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

Result<std::string> apiURL(const std::string& base, const std::string& path) {
  http::URL baseURL = TRY(http::parseURL(base));
  auto target = http::parseURL(path);
  std::string joined;
  if (!target || target->scheme.empty()) {
    joined = text::trimRight(base, "/") + "/" + text::trimLeft(path, "/");
  } else if (text::toLower(target->host) != text::toLower(baseURL.host)) {
    return fail(fmt::format("absolute API URL host {} does not match base URL host {}", quote(target->host),
                            quote(baseURL.host)));
  } else if (text::toLower(target->scheme) != text::toLower(baseURL.scheme)) {
    // The token goes with the request: an https base must not send it over plain http.
    return fail(fmt::format("absolute API URL scheme {} does not match base URL scheme {}", quote(target->scheme),
                            quote(baseURL.scheme)));
  } else {
    joined = path;
  }
  return joined;
}

// Whether a method is an HTTP token; anything else cannot go on the request line.
bool validMethod(std::string_view m) {
  return !m.empty() && std::all_of(m.begin(), m.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
  });
}

Result<http::Request> newRequest(const std::string& method, const std::string& url) {
  if (!validMethod(method)) return fail(fmt::format("invalid method {}", quote(method)));
  http::URL u = TRY(http::parseURL(url));
  if (u.scheme != "http" && u.scheme != "https") return fail(fmt::format("unsupported protocol scheme {}", quote(u.scheme)));
  if (u.host.empty()) return fail(fmt::format("no host in request URL {}", quote(url)));
  u.fragment.clear();
  u.rawQuery = wireQuery(u.rawQuery);
  http::Request req;
  req.method = method;
  req.url = u.toString();
  return req;
}

Result<> writeResponseHeaders(std::ostream& out, const http::Response& resp) {
  const std::string code = std::to_string(resp.statusCode);
  std::string status = text::trimSpace(resp.status);
  if (status.empty() || !status.starts_with(code)) {
    std::string_view reason = http::reasonPhrase(resp.statusCode);
    status = reason.empty() ? code : code + " " + std::string(reason);
  }
  out << (resp.proto.empty() ? "HTTP/1.1" : resp.proto) << ' ' << status << '\n';
  // By name, same names in the order received: sorted by (name, position), as libstdc++ 12's
  // std::stable_sort uses a deprecated buffer that clang warns of.
  const auto& entries = resp.headers.entries();
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return std::tie(entries[a].first, a) < std::tie(entries[b].first, b); });
  for (size_t i : order) out << entries[i].first << ": " << entries[i].second << "\r\n";
  out << '\n';
  if (!out) return fail("write response headers: output stream failed");
  return {};
}

std::optional<std::string> nextLink(std::string_view header) {
  for (const auto& piece : text::split(header, ",")) {
    auto parts = text::split(piece, ";");
    if (parts.size() < 2) continue;
    std::string target = text::trimSpace(parts[0]);
    if (!target.starts_with("<") || !target.ends_with(">")) continue;
    for (size_t i = 1; i < parts.size(); ++i) {
      if (text::trimSpace(parts[i]) == "rel=\"next\"") return text::trim(target, "<>");
    }
  }
  return std::nullopt;
}

struct requestPlan {
  std::string method;
  std::string token;
  HeaderMap headers;
  std::optional<std::string> body;
  bool include = false;
  bool silent = false;
  std::string format;
};

bool allBlanks(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The answer goes through a body handler: printed raw it streams straight to the output,
// so a large answer never sits in memory.
struct responseSink {
  const cli::Command& cmd;
  const requestPlan& plan;
  bool headersWritten = false;
  std::string errorStart;  // first bytes of a failed answer
  std::string document;    // the body to decode under a JSON format
  platform::json::ValueEnd documentEnd;
  bool documentEnded = false;
  uint64_t blanksBefore = 0;  // read before the value and not kept
  int64_t unused = 0;  // bytes read and dropped: the body under --silent, blanks after the value
  // The answer's head once all of the body that the command uses has arrived; how the rest
  // ends then does not matter.
  std::optional<http::Response> usedAll;

  bool jsonFormat() const { return flags::IsJSONFormat(plan.format); }

  // The Content-Length of the answer, or -1 when it states none (or nonsense).
  static int64_t statedLength(const http::Response& head) {
    auto n = text::parseInt64(head.headers.get("Content-Length"));
    return n && *n >= 0 ? *n : -1;
  }

  Result<> onJSONChunk(const http::Response& head, std::string_view chunk) {
    if (documentEnded) {
      // Stray bytes go to the decoder, which reports them; blanks are read and dropped, up
      // to a limit, so that a body ending in a few keeps its connection.
      if (!allBlanks(chunk)) {
        document.append(chunk);
        return fail(platform::http::ErrBodyEnough());
      }
      unused += static_cast<int64_t>(chunk.size());
      if (unused > readToEndLimit) return fail(platform::http::ErrBodyEnough());
      return {};
    }
    // Blanks before the value are not kept, so a body of nothing else costs no memory; they
    // count towards the limit all the same.
    if (document.empty()) {
      const size_t blanks = std::min(chunk.size(), chunk.find_first_not_of(" \t\r\n"));
      blanksBefore += blanks;
      if (blanksBefore > http::kMaxBodyBytes) return fail(http::ErrBodyTooLarge());
      chunk.remove_prefix(blanks);
    }
    if (chunk.empty()) return {};
    auto end = documentEnd.endIn(chunk);
    if (!end) return http::appendBody(document, head, chunk);
    std::string_view rest = chunk.substr(*end);
    TRY(http::appendBody(document, head, allBlanks(rest) ? chunk.substr(0, *end) : chunk));
    documentEnded = true;
    usedAll = head;
    if (!allBlanks(rest)) return fail(platform::http::ErrBodyEnough());
    unused = static_cast<int64_t>(rest.size());
    if (unused > readToEndLimit) return fail(platform::http::ErrBodyEnough());
    return {};
  }

  Result<> onHead(const http::Response& head) {
    if (plan.include && !headersWritten) {
      headersWritten = true;
      TRY(writeResponseHeaders(common::Writer(cmd), head));
    }
    return {};
  }

  Result<> onChunk(const http::Response& head, std::string_view chunk) {
    TRY(onHead(head));
    if (head.statusCode < 200 || head.statusCode > 299) {
      errorStart.append(chunk.substr(0, errorBodyLimit - std::min(errorBodyLimit, errorStart.size())));
      // The rest is never shown, and it may never end.
      if (errorStart.size() >= errorBodyLimit) return fail(platform::http::ErrBodyEnough());
      return {};
    }
    if (plan.silent) {
      // A short body is read to its end, which leaves the connection open for the next page.
      if (!usedAll) usedAll = head;
      unused += static_cast<int64_t>(chunk.size());
      if (unused > readToEndLimit || statedLength(head) > readToEndLimit) return fail(platform::http::ErrBodyEnough());
      return {};
    }
    if (jsonFormat()) return onJSONChunk(head, chunk);
    return platform::fs::writeAll(common::Writer(cmd), chunk);
  }
};

Result<http::Response> doRequest(const std::shared_ptr<http::Client>& client, const requestPlan& plan,
                                 const std::string& method, const std::string& url,
                                 std::optional<std::string> body, responseSink& sink) {
  http::Request req = TRY(newRequest(method, url));
  req.headers.set("Authorization", "Bearer " + plan.token);
  for (const auto& [name, values] : plan.headers) {
    req.headers.remove(name);
    for (const auto& v : values) req.headers.add(name, v);
  }
  if (body) {
    req.hasBody = true;
    req.body.push_back({.bytes = std::move(*body)});
  }
  auto resp = client->Do(std::move(req), [&sink](const http::Response& head, std::string_view chunk) {
    return sink.onChunk(head, chunk);
  });
  if (!resp && sink.usedAll && !resp.error().is(platform::ErrCancelled())) return std::move(*sink.usedAll);
  return resp;
}

// The next page's URL, if the answer names one.
Result<std::optional<std::string>> handleResponse(const cli::Command& cmd, responseSink& sink,
                                                  const http::Response& resp) {
  TRY(sink.onHead(resp));
  if (resp.statusCode < 200 || resp.statusCode > 299) {
    return fail(fmt::format("API request failed: status {}: {}", resp.statusCode, text::trimSpace(sink.errorStart)));
  }
  if (!sink.plan.silent && sink.jsonFormat()) {
    auto doc = platform::json::parseGeneric(sink.document);
    std::string().swap(sink.document);  // the text is not needed while the value prints
    if (!doc) return fail(platform::Error::wrap("decode API response JSON", std::move(doc).error()));
    TRY(sink.plan.format == "json" ? common::JSON(cmd, **doc) : common::JSONCompact(cmd, **doc));
  }
  return nextLink(resp.headers.get("Link"));
}

Result<> run(cli::Command& cmd) {
  const std::string path = TRY(common::requiredValue(text::trimSpace(cmd.Arg(0)), "API path"));
  const bool hasInput = !text::trimSpace(cmd.String("input")).empty();
  const bool hasFields = !cmd.StringList("raw-field").empty() || !cmd.StringList("field").empty();
  if (hasInput && hasFields) return fail("--input cannot be used with --raw-field or --field");

  requestPlan plan;
  plan.method = text::toUpper(text::trimSpace(cmd.String("method")));
  if (plan.method.empty()) plan.method = "GET";
  if (hasFields && !cmd.IsSet("method")) plan.method = "POST";
  const bool paginate = cmd.Bool("paginate");
  if (paginate) {
    if (plan.method != "GET") return fail("--paginate requires --method GET");
    if (hasInput) return fail("--paginate cannot be used with --input");
    if (hasFields) return fail("--paginate cannot be used with field flags");
  }

  placeholderExpander expander(cmd);
  const std::string expanded = TRY(expander.expand(path));
  plan.body = TRY(requestBody(cmd, expander));
  auto creds = TRY(tarn::auth::Resolve(cmd.String("config"), cmd.String("login"), cmd.String("base-url"), ""));
  plan.token = creds.Token;
  std::string url = TRY(apiURL(creds.BaseURL, expanded));
  plan.headers = TRY(requestHeaders(cmd, plan.body.has_value()));
  plan.include = cmd.Bool("include");
  plan.silent = cmd.Bool("silent");
  plan.format = common::OutputFormat(cmd);

  auto client = http::newDefaultClient();
  // A service whose next link names a page already fetched would otherwise be paged forever.
  // A hash per page is enough to see the repeat, and stays small however long the links.
  std::set<size_t> fetched;
  const std::hash<std::string> hashOf;
  for (bool first = true;; first = false) {
    fetched.insert(hashOf(url));
    responseSink sink{cmd, plan};
    // The body goes with the first request only, moved rather than copied: it may be 64 MiB.
    http::Response resp = TRY(doRequest(client, plan, first ? plan.method : "GET", url,
                                        first ? std::exchange(plan.body, std::nullopt) : std::nullopt, sink));
    auto next = TRY(handleResponse(cmd, sink, resp));
    if (!paginate || !next) return {};
    url = TRY(apiURL(creds.BaseURL, *next));
    if (fetched.contains(hashOf(url))) return {};
  }
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  return NewCommand(listing, {.argsUsage = "<path-or-url>",
                     .description = "Make raw REST requests for endpoints that do not have a dedicated tarn command yet.",
                     .flags = {withDefault(cli::stringFlag("method", "HTTP method", {"X"}), "GET"),
                               cli::stringListFlag("header", "additional HTTP header in 'Name: value' form", {"H"}),
                               cli::pathFlag("input", "request body file; use '-' for stdin", {"i"}),
                               cli::stringListFlag("raw-field", "string field in 'key=value' form", {"f"}),
                               cli::stringListFlag("field", "typed field in 'key=value' form", {"F"}),
                               cli::boolFlag("include", "include HTTP status line and response headers"),
                               cli::boolFlag("silent", "do not print response body"),
                               cli::boolFlag("paginate", "follow Link rel=\"next\" pagination for GET requests")},
                     .action = run});
}

}  // namespace tarn::commands::api
