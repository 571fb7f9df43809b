// The HTTP client the program sends every request through: HTTP/1.1 and HTTP/2 over TLS,
// proxies from the environment, our own redirect loop under a replaceable policy, bodies
// streamed in both directions. The default client loads libcurl only at the first request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace platform::http {

// Multi-valued headers under canonical names ("content-type" -> "Content-Type").
class Headers {
 public:
  static std::string canonical(std::string_view name);
  void set(std::string_view name, std::string value);  // replaces every earlier value
  void add(std::string_view name, std::string value);
  void remove(std::string_view name);
  std::string get(std::string_view name) const;  // first value, matched without regard to case
  std::vector<std::string> values(std::string_view name) const;
  bool has(std::string_view name) const;
  // Every (name, value) pair, names canonical, in insertion order.
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// One piece of a request body: bytes in memory, or a reader whose size is known and
// whose bytes are streamed while sending.
struct BodyPart {
  std::string bytes;
  std::shared_ptr<io::Reader> reader;  // when set, `size` bytes are read from it
  uint64_t size = 0;
};

struct Request {
  std::string method = "GET";
  std::string url;  // absolute, already escaped for the wire
  Headers headers;
  bool hasBody = false;
  std::vector<BodyPart> body;  // sent in order with an exact Content-Length
  std::shared_ptr<std::atomic<bool>> cancel;  // set to true to abort

  uint64_t bodySize() const;
};

struct Response {
  int statusCode = 0;
  std::string status;  // "404 Not Found" (reason phrase from the table when the server sent none)
  std::string proto;   // "HTTP/1.1", "HTTP/2"
  Headers headers;
  std::string body;    // the whole body, unless a body handler took it
};

// Receives the final answer's body as it arrives (never a redirect's); the answer's status
// and headers are known by then. An error aborts the transfer and is returned by Do.
using BodyHandler = std::function<Result<>(const Response& head, std::string_view chunk)>;

// A body handler returns this once it has read all it needs: the transfer stops there and
// Do succeeds with the answer as far as it came. A head without body gets no call at all.
const Error& ErrBodyEnough();

// Decides on each redirect: may edit `next` (drop headers) or refuse with an error.
// `via` holds the requests made so far, the first one first.
using RedirectPolicy = std::function<Result<>(Request& next, const std::vector<Request>& via)>;

// The default policy: at most 10 redirects; Authorization, Proxy-Authorization and Cookie
// are dropped when the scheme or host:port changes.
Result<> defaultRedirectPolicy(Request& next, const std::vector<Request>& via);

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request, following redirects. A transport failure is an error carrying
  // NetworkError. Without a handler the body is collected in Response::body. Memory running
  // out, inside libcurl too, is the error "out of memory", without NetworkError.
  virtual Result<Response> Do(Request request, const BodyHandler& onBody = {}) = 0;
  // A client sharing this one's transport (connections) with another redirect policy.
  virtual std::shared_ptr<Client> withRedirectPolicy(RedirectPolicy policy) const = 0;
  // The redirect check this client runs (none for a client that follows no redirects).
  virtual RedirectPolicy redirectPolicy() const { return {}; }
};

// A new client on libcurl with the default policy. Cheap: nothing is loaded until Do.
// One client reuses its connections across requests.
std::shared_ptr<Client> newDefaultClient();

// The most of an answer's body held in memory (a body to decode, an error's body): past it
// the request fails and its connection is dropped. Bodies streamed to a writer have no limit.
inline constexpr uint64_t kMaxBodyBytes = uint64_t{1} << 30;
// Room made ahead for a body from its Content-Length, which the peer states: a larger body
// grows as it arrives.
inline constexpr uint64_t kMaxBodyReserve = uint64_t{64} << 20;
// Bytes of a body the program does not use (after a complete JSON value, under --silent)
// read to its end, so that the connection serves the next request; past it the answer is
// taken as done and the connection dropped.
inline constexpr uint64_t kMaxUnusedBodyBytes = uint64_t{64} << 10;

// What a body handler returns once the body held passes kMaxBodyBytes; Do fails with a
// network error naming the request, with this in its chain.
const Error& ErrBodyTooLarge();

// Makes room in an empty `body` for the whole body that the answer's Content-Length states
// (up to kMaxBodyReserve), so that collecting it is one copy instead of a series of
// doublings, each holding the old and the new buffer at once.
void reserveBody(std::string& body, const Response& head);

// Adds a chunk to a body held in memory: ErrBodyTooLarge past kMaxBodyBytes.
Result<> appendBody(std::string& body, const Response& head, std::string_view chunk);

// The standard reason phrase of a status code ("Not Found"), or "".
std::string_view reasonPhrase(int statusCode);

}  // namespace platform::http
