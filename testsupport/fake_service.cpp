/*
 * Turns each HTTP request into a Seen record, stores it and picks the answer: the hook first, then
 * the table, then the fallback. This runs on the server's worker threads while the test may read
 * or change the same tables, so a mutex guards them. The lock is released before the hook or the
 * fallback is called, because either may call back into the service and the mutex is not
 * recursive.
 */
#include "testsupport/fake_service.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <httplib.h>

namespace testsupport {

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

// The server can call serve before this constructor returns; server_ is the last member, so the
// mutex and the tables already exist by then.
FakeService::FakeService(Paths paths)
    : paths_(paths), server_([this](httplib::Server& s) {
        routeAll(s, [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
      }) {}

// Returns the first match, still percent-encoded: in "page=2&per_page=30" the key "page" gives
// "2". A key sent without "=" gives "", just as a missing one does.
std::string Query::operator()(const std::string& key) const {
  for (size_t start = 0; start <= size();) {
    size_t end = find('&', start);
    if (end == npos) end = size();
    const std::string piece = substr(start, end - start);
    if (piece.starts_with(key + "=")) return piece.substr(key.size() + 1);
    start = end + 1;
  }
  return "";
}

std::ostream& operator<<(std::ostream& out, const Part& part) {
  return out << "{" << part.name << ", " << part.fileName << ", " << part.content.size() << " bytes, "
             << part.contentType << "}";
}

Part Seen::part(const std::string& name) const {
  for (const Part& p : parts) {
    if (p.name == name) return p;
  }
  return {};
}

std::string Seen::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "<none>" : it->second;
}

std::string Seen::headerName(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "<none>" : it->first;
}

void FakeService::serve(const httplib::Request& req, httplib::Response& res) {
  const std::string root = "/api/v1";
  std::string target = req.target;
  if (paths_ == Paths::BelowAPIRoot && target.starts_with(root)) target.erase(0, root.size());
  std::string path = req.path;  // decoded
  if (paths_ == Paths::BelowAPIRoot && path.starts_with(root)) path.erase(0, root.size());
  const auto q = target.find('?');
  Seen seen{.method = req.method,
            .target = target,
            .path = path,
            .query = q == std::string::npos ? "" : target.substr(q + 1),
            .body = req.body,
            .contentType = req.get_header_value("Content-Type"),
            .host = req.get_header_value("Host"),
            .authorization = req.has_header("Authorization") ? req.get_header_value("Authorization") : "<none>"};
  for (const auto& [name, value] : req.headers) {
    // httplib adds these itself; they never came over the wire.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    seen.headers.emplace(name, value);
  }
  for (const auto& [name, part] : req.files) {
    seen.parts.push_back({part.name, part.filename, part.content, part.content_type});
  }

  std::function<std::optional<Answer>(const Seen&)> hook;
  {
    std::lock_guard lock(mu_);
    // Recorded before the answer is made, so a client that has its answer finds the request
    // already in requests().
    seen_.push_back(seen);
    hook = hook_;
  }
  std::optional<Answer> answer = hook ? hook(seen) : std::nullopt;
  if (!answer) {
    // A route names the path decoded, or as sent.
    const std::string decoded = seen.method + " " + seen.path, raw = seen.method + " " + target.substr(0, q);
    const std::string page = seen.query("page");
    std::lock_guard lock(mu_);
    // The first hit wins, from the narrowest key to the widest: "GET /p?page=2" tries "GET
    // /p?page=2", then "GET /p#2", then "GET /p". All three are tried with the decoded path before
    // the path as sent.
    for (const std::string& route : {decoded, raw}) {
      for (const std::string& key : {route + "?" + seen.query, route + "#" + page, route}) {
        if (auto it = answers_.find(key); !answer && it != answers_.end()) answer = it->second;
      }
    }
  }
  if (!answer) {
    std::function<Answer(const Seen&)> fallback;
    {
      std::lock_guard lock(mu_);
      fallback = fallback_;
    }
    answer = fallback(seen);
  }

  // The callback writes the whole response; the answer's own status, headers and body are not
  // applied.
  if (answer->provide) {
    answer->provide(res);
    return;
  }
  res.status = answer->status;
  for (const auto& [name, value] : answer->headers) res.set_header(name, value);
  if (answer->cutAfter) {
    // The provider runs after this function has returned, so it shares ownership of the body.
    auto body = std::make_shared<std::string>(std::move(answer->body));
    const size_t cut = *answer->cutAfter;
    // Announces the full length but stops early: with 100 bytes and a cut at 10, the first call
    // writes 10, and the next, at offset 10, returns false, which ends the connection.
    res.set_content_provider(body->size(), "application/octet-stream",
                             [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= cut) return false;
                               return sink.write(body->data() + offset, cut - offset);
                             });
  } else if (!answer->body.empty()) {
    res.set_content(answer->body, answer->contentType);
  }
}

}  // namespace testsupport
