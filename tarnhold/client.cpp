/*
 * Configures a Client from options, builds HTTP requests and sends them, routing the answer by its
 * status and target. Client::do_ runs newRequest, which joins path and base URL in apiURL and
 * encodes the body, and then Do, which streams or collects the answer, checks it and only then
 * decodes it. A Client has to come from NewClient, since apiURL refuses one without a base URL and
 * Do one without a transport. The list helpers at the end fill in paging defaults and turn them
 * into query keys.
 */
#include "tarnhold/client.hpp"

#include <algorithm>
#include <optional>
#include <ostream>

#include "platform/fs/fs.hpp"
#include "platform/json/value_end.hpp"
#include "platform/text/text.hpp"

namespace tarnhold {

using platform::Result;
using platform::fail;
namespace http = platform::http;
namespace text = platform::text;

// Gathers the writes to the Client's members in one type, so that the option lambdas need no
// access of their own.
struct ClientAccess {
  static Client& init(Client& c) {
    // The result is taken without a check, so the default constant must stay a URL that parseBase
    // accepts.
    c.baseURL_ = parseBase(std::string(kDefaultBaseURL)).value();
    c.httpClient_ = http::newDefaultClient();
    c.userAgent_ = std::string(kDefaultUserAgent);
    c.apiVersion_ = "latest";
    return c;
  }

  static Result<http::URL> parseBase(const std::string& raw) {
    std::string trimmed = text::trimSpace(raw);
    if (trimmed.empty()) return fail("tarnhold: base URL must not be empty");
    auto parsed = http::parseURL(trimmed);
    if (!parsed) return platform::wrapErr("tarnhold: parse base URL", std::move(parsed).error());
    http::URL u = std::move(parsed).value();
    if (u.scheme.empty() || u.host.empty()) return fail("tarnhold: base URL must include scheme and host");
    // Both forms of the path lose their trailing slashes together, to stay in step: a base ending
    // in "/api/" is kept as "/api".
    u.path = text::trimRight(u.path, "/");
    u.rawPath = text::trimRight(u.rawPath, "/");
    return u;
  }

  static void setBaseURL(Client& c, http::URL u) { c.baseURL_ = std::move(u); }
  static void setToken(Client& c, std::string t) { c.token_ = std::move(t); }
  static void setUserAgent(Client& c, std::string ua) { c.userAgent_ = std::move(ua); }
  static void setDebug(Client& c, std::ostream* out) {
    c.debug_ = true;
    c.debugOut_ = out;
  }
  static void setHTTPClient(Client& c, std::shared_ptr<http::Client> h) { c.httpClient_ = std::move(h); }
};

// The text is parsed when the option is applied, so a bad URL surfaces as an error of NewClient
// and not here.
ClientOption WithBaseURL(std::string url) {
  return [url = std::move(url)](Client& c) -> Result<> {
    ClientAccess::setBaseURL(c, TRY(ClientAccess::parseBase(url)));
    return {};
  };
}

ClientOption WithToken(std::string token) {
  return [token = std::move(token)](Client& c) -> Result<> {
    // The token is copied, not moved out, so one option can configure several clients. An empty
    // token makes newRequest leave out the Authorization header.
    ClientAccess::setToken(c, token);
    return {};
  };
}

ClientOption WithUserAgent(std::string userAgent) {
  return [userAgent = std::move(userAgent)](Client& c) -> Result<> {
    ClientAccess::setUserAgent(c, userAgent);
    return {};
  };
}

// The stream is held as a bare pointer and must outlive the client and its copies. Null turns
// debugging on but prints nothing, as Do tests both.
ClientOption WithDebug(std::ostream* out) {
  return [out](Client& c) -> Result<> {
    ClientAccess::setDebug(c, out);
    return {};
  };
}

ClientOption WithHTTPClient(std::shared_ptr<http::Client> client) {
  return [client = std::move(client)](Client& c) -> Result<> {
    if (!client) return fail("tarnhold: http client must not be nil");
    ClientAccess::setHTTPClient(c, client);
    return {};
  };
}

Result<Client> NewClient(const std::vector<ClientOption>& options) {
  Client c;
  ClientAccess::init(c);
  for (const auto& option : options) {
    // Options run in order over the defaults, so a later one overrides an earlier one. Empty
    // options are skipped, and the first failure ends the construction.
    if (option) TRY(option(c));
  }
  return c;
}

Result<http::URL> Client::apiURL(std::string_view path) const {
  if (baseURL_.scheme.empty() && baseURL_.host.empty()) return fail("tarnhold: nil client");
  http::URL u = baseURL_;
  std::string joined = text::trimRight(baseURL_.escapedPath(), "/");
  // Adds the separator only when the path lacks one: base path "/api" gives "/api/repos" for both
  // "repos" and "/repos".
  if (!path.starts_with('/')) joined += '/';
  joined += path;
  // The joined text is expected to be escaped already. For "/repos/a%2Fb" the decoded path is
  // "/repos/a/b", which differs from the joined text, so the raw form is kept below.
  u.path = TRY(http::unescapePath(joined));
  // Keeping the joined text as the raw path lets escaped segments such as %2F travel as sent.
  u.rawPath = u.path == joined ? std::string() : joined;
  return u;
}

Result<http::Request> Client::newRequest(std::string_view method, std::string_view path,
                                         const QueryValues& query, const http::Headers& headers,
                                         const Body& body) const {
  http::URL u = TRY(apiURL(path));
  if (!query.empty()) u.rawQuery = query.Encode();
  EncodedBody encoded = TRY(encodeRequestBody(body));

  http::Request req;
  req.method = std::string(method);
  req.url = u.toString();
  req.hasBody = encoded.present;
  req.body = std::move(encoded.parts);

  req.headers.set("Accept", "application/vnd.tarnhold.object+json;version=" + apiVersion_);
  if (!encoded.contentType.empty()) req.headers.set("Content-Type", encoded.contentType);
  if (!userAgent_.empty()) req.headers.set("User-Agent", userAgent_);
  if (!token_.empty()) req.headers.set("Authorization", "Bearer " + token_);
  // Caller headers are added after the client's own and do not replace them, so a second Accept
  // value would stand beside the first.
  for (const auto& [name, value] : headers.entries()) req.headers.add(name, value);
  return req;
}

namespace {

// The request's URL with every value of "encrypted_value" shown as "<redacted>".
std::string redactedURL(const std::string& url) {
  auto q = url.find('?');
  if (q == std::string::npos) return url;
  auto hash = url.find('#', q);
  // The query ends before a fragment, which is appended unchanged at the end:
  // "?a=1&encrypted_value=xyz#f" becomes "?a=1&encrypted_value=<redacted>#f".
  std::string_view query(url.data() + q + 1, (hash == std::string::npos ? url.size() : hash) - q - 1);
  std::string out = url.substr(0, q + 1);
  bool first = true;
  for (const auto& piece : text::split(query, "&")) {
    if (!first) out += '&';
    first = false;
    auto eq = piece.find('=');
    // The key is compared after unescaping, so "encrypted%5Fvalue" matches too, while the output
    // keeps its spelling. A piece without "=" counts as a key as a whole.
    auto key = http::unescapeQuery(std::string_view(piece).substr(0, eq));
    if (key && *key == "encrypted_value") {
      out += piece.substr(0, eq) + "=<redacted>";
    } else {
      out += piece;
    }
  }
  if (hash != std::string::npos) out += url.substr(hash);
  return out;
}

// A transport error names the request's URL; with an encrypted value in its query the
// message gets the redacted query instead, payload and cause kept.
platform::Error redactedTransportError(platform::Error err, const std::string& url) {
  std::string redacted = redactedURL(url);
  // Equal texts mean there was nothing to redact. Past this point both URLs are known to contain a
  // "?", which the lambda below relies on.
  if (redacted == url) return err;
  auto query = [](const std::string& u) {
    auto q = u.find('?');
    // Without a fragment, find returns npos and the length exceeds what is left, so substr runs to
    // the end.
    return u.substr(q, u.find('#', q) - q);
  };
  const std::string secret = query(url), shown = query(redacted);
  std::string message = err.message();
  text::replaceAll(message, secret, shown);
  if (message == err.message()) return err;
  const platform::Error* cause = err.cause();
  if (const auto* net = err.as<platform::NetworkError>()) {
    platform::NetworkError payload = *net;
    text::replaceAll(payload.detail, secret, shown);
    return cause ? platform::Error::withPayload(std::move(message), std::move(payload), *cause)
                 : platform::Error::withPayload(std::move(message), std::move(payload));
  }
  return cause ? platform::Error::withCause(std::move(message), *cause) : platform::Error(std::move(message));
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

Result<Response> Client::Do(const http::Request* request, const Target& target) const {
  if (!httpClient_) return fail("tarnhold: nil client");
  if (request == nullptr) return fail("tarnhold: request must not be nil");
  if (debug_ && debugOut_ != nullptr) {
    *debugOut_ << request->method << ' ' << http::withoutPassword(redactedURL(request->url)) << '\n';
  }

  // Success bodies go to a writer as they arrive; a decode target and every failed answer
  // are collected, up to the transport's limit.
  std::string buffered;
  // Records that the body being read belonged to a failed answer, so that a break in the middle of
  // it is reported as such.
  bool failedAnswer = false;
  // Only the first value is decoded: once it is complete, a little more is read so that the
  // connection can serve again, and then the answer is taken as done.
  platform::json::ValueEnd valueEnd;
  // Counted from the start of the whole body, hence the bytes already buffered are added to the
  // position within the chunk.
  std::optional<size_t> valueEndsAt;
  auto onBody = [&](const http::Response& head, std::string_view chunk) -> Result<> {
    if (!isSuccess(head.statusCode)) {
      failedAnswer = true;
      return http::appendBody(buffered, head, chunk);
    }
    // Returning success lets the transport go on reading while the bytes are dropped.
    if (head.statusCode == 204 || target.none()) return {};
    if (target.isWriter()) return target.write(chunk);
    if (!valueEndsAt) {
      if (auto end = valueEnd.endIn(chunk)) valueEndsAt = buffered.size() + *end;
    }
    if (valueEndsAt) {
      // If the value ends at 100 and the allowance were 50, keep is 150: with 140 bytes buffered,
      // a chunk of 30 contributes 10 and reading stops. The min keeps the unsigned subtraction
      // from wrapping when the buffer is already past keep. The error returned is a signal to
      // stop, not a failure.
      const size_t keep = *valueEndsAt + http::kMaxUnusedBodyBytes;
      if (buffered.size() + chunk.size() > keep) {
        TRY(http::appendBody(buffered, head, chunk.substr(0, keep - std::min(keep, buffered.size()))));
        return fail(http::ErrBodyEnough());
      }
    }
    // The one buffer between the transport and the decoder, which reads it in place.
    return http::appendBody(buffered, head, chunk);
  };

  auto answer = httpClient_->Do(*request, onBody);
  if (!answer) {
    platform::Error err = redactedTransportError(std::move(answer).error(), request->url);
    if (failedAnswer) return platform::wrapErr("tarnhold: read error response", std::move(err));
    return std::unexpected(std::move(err));
  }

  Response response = newResponse(*answer);
  // Runs before decoding, so the body of a failed answer goes into the error and not into the
  // caller's value.
  TRY(checkResponse(response, buffered));
  // Mirrors the cases in onBody that collect a success body; an empty body with status 200 still
  // reaches decode.
  if (!target.none() && response.statusCode != 204 && !target.isWriter()) {
    TRY(target.decode(buffered));
  }
  return response;
}

Result<Response> Client::do_(std::string_view method, std::string_view path, const Target& target,
                             const QueryValues& query, const http::Headers& headers,
                             const Body& body) const {
  http::Request req = TRY(newRequest(method, path, query, headers, body));
  return Do(&req, target);
}

// The sink captures the stream by reference, so the stream must outlive this target and its
// copies.
Target::Target(std::ostream& out)
    : sink_([&out](std::string_view chunk) { return platform::fs::writeAll(out, chunk); }) {}

Target::Target(std::ostream* out) {
  // A null pointer leaves the target as default constructed, without a sink.
  if (out != nullptr) *this = Target(*out);
}

std::string QueryValues::Encode() const { return http::encodeQuery(*this); }

QueryValues ListOptions::Query() const {
  QueryValues q;
  // Zero and negative values are left out of the query.
  if (Page > 0) q.set("page", std::to_string(Page));
  if (PerPage > 0) q.set("per_page", std::to_string(PerPage));
  return q;
}

void ListOptions::setDefaults() {
  // Only an exact 0 is replaced. A negative Page stays as it is, and Query then omits it.
  if (Page == 0) Page = 1;
  if (PerPage == 0) PerPage = 30;
}

QueryValues listQuery(ListOptions* opts) {
  if (opts == nullptr) return {};
  // The defaults must be set first, or Query would drop the zeros. They remain in the caller's
  // record afterwards.
  opts->setDefaults();
  return opts->Query();
}

}  // namespace tarnhold
