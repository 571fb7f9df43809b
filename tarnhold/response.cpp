// Answers: the headers read into Response, and the API Error of a failed answer with the
// service's own message.
#include <nlohmann/json.hpp>

#include "platform/json/decode.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

using platform::Result;
namespace http = platform::http;
namespace text = platform::text;

// Text that does not parse as a number gives 0, so callers cannot tell it from a header that
// really says 0.
int64_t parseHeaderInt64(const http::Headers& headers, std::string_view name) {
  return text::parseInt64(headers.get(name)).value_or(0);
}

int64_t parseHeaderInt(const http::Headers& headers, std::string_view name) {
  return parseHeaderInt64(headers, name);
}

// The order of names is the order of preference. A header with an empty value counts as missing,
// and the search moves on.
std::string firstHeader(const http::Headers& headers, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    std::string v = headers.get(name);
    if (!v.empty()) return v;
  }
  return {};
}

// Takes the parameters after the URL and returns the first rel without its quotes: rel="next"
// gives next. A rel with no equals sign gives an empty string, which makes the caller skip that
// link.
std::string parseLinkRel(std::string_view params) {
  for (const auto& piece : text::split(params, ";")) {
    std::string p = text::trimSpace(piece);
    auto eq = p.find('=');
    if (p.substr(0, eq) != "rel") continue;
    return eq == std::string::npos ? std::string() : text::trim(p.substr(eq + 1), "\"");
  }
  return {};
}

// Reads page numbers out of the links: </x?page=3>; rel="next" sets NextPage to 3. A part that
// cannot be read is skipped without affecting the others, and a page field with no usable link
// keeps its value.
void Response::parseLinkHeader() {
  std::string link = headers.get("Link");
  if (link.empty()) return;
  for (const auto& part : text::split(link, ",")) {
    auto semi = part.find(';');
    if (semi == std::string::npos) continue;
    std::string rel = parseLinkRel(std::string_view(part).substr(semi + 1));
    if (rel.empty()) continue;
    auto url = http::parseURL(text::trim(part.substr(0, semi), " <>"));
    if (!url) continue;
    auto query = http::parseQuery(url->rawQuery);
    auto page = query.find("page");
    // The emptiness check has to come before front() below. If page is repeated, the first value
    // is used.
    if (page == query.end() || page->second.empty()) continue;
    auto n = text::parseInt64(page->second.front());
    if (!n) continue;
    if (rel == "first") FirstPage = *n;
    else if (rel == "prev") PrevPage = *n;
    else if (rel == "next") NextPage = *n;
    else if (rel == "last") LastPage = *n;
  }
}

Response newResponse(const http::Response& answer) {
  Response r;
  r.statusCode = answer.statusCode;
  r.status = answer.status;
  r.proto = answer.proto;
  r.headers = answer.headers;
  // Needs headers to be filled in already, since it reads them from the response itself.
  r.parseLinkHeader();
  r.TotalCount = parseHeaderInt(r.headers, "X-Total-Count");
  r.RateLimitLimit = parseHeaderInt(r.headers, "X-RateLimit-Limit");
  r.RateLimitRemaining = parseHeaderInt(r.headers, "X-RateLimit-Remaining");
  r.RateLimitReset = parseHeaderInt64(r.headers, "X-RateLimit-Reset");
  r.RequestID = firstHeader(r.headers, {"X-Request-ID", "X-Tarnhold-Request-ID"});
  r.APIVersion = firstHeader(r.headers, {"X-API-Version", "X-Tarnhold-API-Version"});
  return r;
}

namespace {

// Folding both ways matches keys the way a case-insensitive decoder does ("MESSAGE",
// and the long s of "meſſage").
std::string foldKey(std::string_view key) { return text::toLower(text::toUpper(key)); }

}  // namespace

// Tries message, then error, then detail, and takes the first that is a non-empty string:
// {"message":"","error":"x"} gives x. When none fits, or the body is not a JSON object, the whole
// body becomes the message.
std::string parseErrorMessage(std::string_view body) {
  if (body.empty()) return {};
  const auto doc = platform::json::parse(body);
  if (doc && (*doc)->is_object()) {
    for (std::string_view wanted : {"message", "error", "detail"}) {
      // An exact key wins over one that differs only in case.
      const nlohmann::json* found = nullptr;
      for (const auto& [key, value] : (*doc)->items()) {
        if (key == wanted) {
          found = &value;
          break;
        }
        // Remembers the first near match but keeps looping, as an exact key may still follow.
        if (found == nullptr && foldKey(key) == wanted) found = &value;
      }
      if (found != nullptr && found->is_string() && !found->get_ref<const std::string&>().empty()) {
        return found->get<std::string>();
      }
    }
  }
  return std::string(body);
}

std::string Error::text() const {
  if (Message.empty()) return "tarnhold: " + Status;
  return "tarnhold: " + Status + ": " + Message;
}

// A status of 0 passes like 200 to 299; other codes, redirects included, become errors.
Result<> checkResponse(const Response& response, std::string_view body) {
  if (response.statusCode == 0 || (response.statusCode >= 200 && response.statusCode <= 299)) {
    return {};
  }
  Error e;
  e.StatusCode = response.statusCode;
  e.Status = response.status;
  e.RequestID = response.RequestID;
  e.Response = std::make_shared<const Response>(response);
  e.Body = std::string(body);
  e.Message = parseErrorMessage(e.Body);
  // Built before the return, because e is moved away there.
  std::string message = e.text();
  return std::unexpected(platform::Error::withPayload(std::move(message), std::move(e)));
}

// An error that carries no API Error, such as one for a bad argument, gives false for whatever
// status is asked.
bool hasStatus(const platform::Error& err, int64_t status) {
  const Error* e = err.as<Error>();
  return e != nullptr && e->StatusCode == status;
}

bool IsNotFound(const platform::Error& err) { return hasStatus(err, 404); }

}  // namespace tarnhold
