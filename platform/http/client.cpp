// The default client on libcurl. Each request hop is one curl_easy_perform on an easy
// handle taken from the client's small pool, so requests made one after another reuse the
// same handle and with it the same connection. Redirects are our loop, not curl's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/fs.hpp"
#include "platform/http/ascii.hpp"
#include "platform/http/curl_api.hpp"
#include "platform/http/http.hpp"
#include "platform/http/proxy.hpp"
#include "platform/http/redirect.hpp"
#include "platform/http/shortage.hpp"
#include "platform/http/url.hpp"
#include "platform/interrupt.hpp"
#include "platform/text/text.hpp"

namespace platform::http {
namespace {

// Memory running out, in curl or in a callback, is said as the program says it anywhere
// else: no fault of the network, and no request named.
Error outOfMemory() { return Error(exceptionText(std::bad_alloc())); }

// Easy handles shared by a client and the copies made with withRedirectPolicy. A handle
// is used by one request at a time; a second concurrent request gets a handle of its own.
class Transport {
 public:
  ~Transport() {
    for (CURL* h : idle_) api_->easyCleanup(h);
  }

  Result<CURL*> acquire(const CurlApi* api) {
    std::lock_guard lock(mu_);
    api_ = api;
    if (!idle_.empty()) {
      CURL* h = idle_.back();
      idle_.pop_back();
      return h;
    }
    CURL* h = api->easyInit();
    if (h == nullptr) return fail(outOfMemory());  // all it can fail on
    return h;
  }

  void release(CURL* h) {
    std::lock_guard lock(mu_);
    idle_.push_back(h);
  }

 private:
  std::mutex mu_;
  const CurlApi* api_ = nullptr;
  std::vector<CURL*> idle_;
};

// "Get", "Post": the operation as the messages name it.
std::string opName(std::string_view method) {
  std::string op(method);
  for (size_t i = 1; i < op.size(); ++i) op[i] = ascii::lower(op[i]);
  return op;
}

// A password in the URL's userinfo never reaches a message.
std::string redactedURL(const std::string& url) {
  auto u = parseURL(url);
  if (!u || u->userinfo.find(':') == std::string::npos) return url;
  u->userinfo = u->userinfo.substr(0, u->userinfo.find(':')) + ":***";
  return u->toString();
}

// A text of curl's (its error buffer) with the password of any userinfo in it hidden.
std::string redactedText(std::string_view text) {
  const auto words = text::split(text, " ");
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i].find('@') == std::string::npos ? words[i] : withoutPassword(words[i]);
  }
  return out;
}

// Failures of certificates and of the TLS handshake, whose code's own text gives no reason;
// curl's error buffer says what went wrong.
bool tlsFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

// What stopped curl's resolver, where it was stopped: a thread that could not start, or a
// lookup that failed on it.
ResolverShortage resolverShortageOf(CURLcode rc, const char* errbuf) {
  if (rc != CURLE_COULDNT_RESOLVE_HOST && rc != CURLE_COULDNT_RESOLVE_PROXY) return ResolverShortage::none;
  return resolverShortage(std::string_view(errbuf).starts_with("getaddrinfo() thread failed"));
}

std::string subject(std::string_view method, const std::string& url) {
  return opName(method) + " " + text::quote(redactedURL(url));
}

Error networkError(std::string_view method, const std::string& url, std::string message,
                   std::string detail = "") {
  if (detail.empty()) detail = message;
  return Error::withPayload(subject(method, url) + ": " + message, NetworkError{std::move(detail)});
}

// A refusal of the redirect policy stays in the chain, so callers can still find it.
Error networkError(std::string_view method, const std::string& url, Error cause) {
  std::string message = cause.message();
  return Error::withPayload(subject(method, url) + ": " + message, NetworkError{message},
                            std::move(cause));
}

bool cancelled(const Request& r) { return r.cancel && r.cancel->load(); }

// A redirect without a usable Location is the answer itself.
bool isFollowed(const Response& r) {
  return isRedirectStatus(r.statusCode) && !r.headers.get("Location").empty();
}

constexpr uint64_t kRedirectBodyLimit = 16 * 1024;
// libcurl's bound on the lines of a response's heads together (libcurl 7.88's own figure); one
// line is bounded too, at 100 KiB (CURL_MAX_HTTP_HEADER), which it reports as out of memory.
constexpr uint64_t kCurlHeadLimit = 300 * 1024;
// What curl reads off the socket at once: big enough that a large download costs few
// receive calls and few handler calls.
constexpr long kReceiveBuffer = 512 * 1024;
// Connecting, the proxy's tunnel and the TLS handshake together; there is no overall
// time-out, but a peer that accepts and then says nothing must not hold us for ever.
constexpr long kConnectTimeoutSeconds = 60;

// The state of one hop, shared with curl's callbacks.
struct Exchange {
  const Request* request = nullptr;
  const BodyHandler* onBody = nullptr;
  Response response;
  bool bodyStarted = false;
  std::optional<Error> callbackError;  // the handler's or the body reader's
  size_t part = 0;                     // read position in request->body
  uint64_t partOffset = 0;
  bool readerUsed = false;
  std::optional<std::pair<std::string, std::string>> pending;  // the header line being read
  bool headComplete = false;         // the blank line ending the current head arrived
  std::string contentLength;         // the first Content-Length value of the current head
  uint64_t redirectBodyBytes = 0;    // of a redirect we follow, read and dropped
  bool enough = false;               // the handler needed no more of the body
  uint64_t headBytes = 0;            // of every head of the hop, as curl handed them over

  void flushHeader() {
    if (pending) response.headers.add(pending->first, std::move(pending->second));
    pending.reset();
  }

  // A redirect we follow: its body is read off the connection and dropped.
  bool followed() const {
    return isFollowed(response);
  }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "HTTP/1.1 200 OK", "HTTP/2 204", "HTTP/1.0 404 ": a version, one blank, three digits,
// then nothing or a blank and the reason.
bool wellFormedStatusLine(std::string_view line) {
  if (!line.starts_with("HTTP/")) return false;
  size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return false;
  std::string_view version = line.substr(5, sp - 5);
  if (version.empty() || !isDigit(version.front()) || !isDigit(version.back())) return false;
  std::string_view rest = line.substr(sp + 1);
  if (rest.size() < 3 || !isDigit(rest[0]) || !isDigit(rest[1]) || !isDigit(rest[2])) return false;
  return rest.size() == 3 || rest[3] == ' ';
}

Error protocolError(const Exchange& x, std::string message) {
  return networkError(x.request->method, x.request->url, std::move(message));
}

void startStatus(Exchange& x, std::string_view line) {
  x.response = Response{};
  x.pending.reset();
  x.headComplete = false;
  x.contentLength.clear();
  size_t sp = line.find(' ');
  x.response.proto = std::string(line.substr(0, sp));
  std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
  size_t sp2 = rest.find(' ');
  std::string_view code = rest.substr(0, sp2);
  std::string_view reason = sp2 == std::string_view::npos ? "" : rest.substr(sp2 + 1);
  while (!reason.empty() && reason.back() == ' ') reason.remove_suffix(1);
  x.response.statusCode = static_cast<int>(text::parseInt64(code).value_or(0));
  if (reason.empty()) reason = reasonPhrase(x.response.statusCode);
  x.response.status = std::string(code);
  if (!reason.empty()) x.response.status += " " + std::string(reason);
}

// The answer's Content-Length values (repeated, or a list in one field) must agree;
// otherwise where the body ends is anybody's guess.
bool consistentLength(Exchange& x, std::string_view value) {
  for (const auto& piece : text::split(value, ",")) {
    std::string v = text::trim(piece, " \t");
    if (x.contentLength.empty()) x.contentLength = v;
    if (v != x.contentLength) return false;
  }
  return true;
}

size_t onHeader(char* data, size_t size, size_t n, void* userdata) {
  auto& x = *static_cast<Exchange*>(userdata);
  x.headBytes += size * n;
  std::string_view raw(data, size * n);
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
  try {
    // A CR, LF or NUL inside a line would forge a line of its own wherever the head is shown.
    std::string copy(raw);
    for (char& c : copy) {
      if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    std::string_view line = copy;
    if (line.starts_with("HTTP/")) {
      // Every status line (100 Continue, a redirect) starts a new head.
      if (!wellFormedStatusLine(line)) {
        x.callbackError = protocolError(x, "malformed status line " + text::quote(line));
        return 0;
      }
      startStatus(x, line);
    } else if (x.bodyStarted) {
      // Trailers after the body are not headers of the answer.
    } else if (line.empty()) {
      x.headComplete = true;
    } else if (line.front() == ' ' || line.front() == '\t') {
      // An obsolete folded line continues the previous header's value.
      if (x.pending) x.pending->second += " " + text::trim(line, " \t");
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      x.flushHeader();
      x.pending.emplace(std::string(line.substr(0, colon)), text::trim(line.substr(colon + 1), " \t"));
      if (ascii::equalFold(x.pending->first, "Content-Length") && !consistentLength(x, x.pending->second)) {
        x.callbackError = protocolError(x, "conflicting Content-Length values in the response");
        return 0;
      }
    }
    if (line.empty()) x.flushHeader();
  } catch (const std::exception& e) {
    x.callbackError = Error(exceptionText(e));
    return 0;
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* userdata) {
  auto& x = *static_cast<Exchange*>(userdata);
  size_t len = size * n;
  x.bodyStarted = true;
  if (x.followed()) {
    // A little of a redirect's body lets the connection be reused; an endless one must not
    // hold us, so past that the connection is dropped and the redirect followed.
    x.redirectBodyBytes += len;
    return x.redirectBodyBytes > kRedirectBodyLimit ? CURL_WRITEFUNC_ERROR : len;
  }
  try {
    if (x.onBody != nullptr && *x.onBody) {
      auto r = (*x.onBody)(x.response, std::string_view(data, len));
      if (!r) {
        if (r.error().is(ErrBodyEnough())) {
          x.enough = true;
        } else {
          x.callbackError = std::move(r).error();
        }
        return CURL_WRITEFUNC_ERROR;
      }
    } else if (auto r = appendBody(x.response.body, x.response, std::string_view(data, len)); !r) {
      x.callbackError = std::move(r).error();
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (const std::exception& e) {
    x.callbackError = Error(exceptionText(e));
    return CURL_WRITEFUNC_ERROR;
  }
  return len;
}

// Fills curl's buffer from the body parts in order. A reader must yield exactly its
// part's size: an error or an early end aborts the transfer, so the server never sees a
// request that looks complete.
size_t onRead(char* buf, size_t size, size_t n, void* userdata) {
  auto& x = *static_cast<Exchange*>(userdata);
  const auto& parts = x.request->body;
  size_t want = size * n;
  size_t filled = 0;
  try {
    while (filled < want && x.part < parts.size()) {
      const BodyPart& p = parts[x.part];
      uint64_t partSize = p.reader ? p.size : p.bytes.size();
      uint64_t left = partSize - x.partOffset;
      if (left == 0) {
        ++x.part;
        x.partOffset = 0;
        continue;
      }
      size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, want - filled));
      if (!p.reader) {
        std::memcpy(buf + filled, p.bytes.data() + x.partOffset, chunk);
      } else {
        x.readerUsed = true;
        auto got = p.reader->read(buf + filled, chunk);
        if (!got) {
          x.callbackError = std::move(got).error();
          return CURL_READFUNC_ABORT;
        }
        if (*got == 0) {
          x.callbackError = Error("request body ended after " + std::to_string(x.partOffset) +
                                  " of " + std::to_string(partSize) + " bytes");
          return CURL_READFUNC_ABORT;
        }
        chunk = std::min(*got, chunk);
      }
      x.partOffset += chunk;
      filled += chunk;
    }
  } catch (const std::exception& e) {
    x.callbackError = Error(exceptionText(e));
    return CURL_READFUNC_ABORT;
  }
  return filled;
}

// curl rewinds the body when it must send the request again on a fresh connection;
// bytes can be sent again, a reader that was read from cannot.
int onSeek(void* userdata, curl_off_t offset, int origin) {
  auto& x = *static_cast<Exchange*>(userdata);
  if (origin != SEEK_SET || offset != 0 || x.readerUsed) return CURL_SEEKFUNC_CANTSEEK;
  x.part = 0;
  x.partOffset = 0;
  return CURL_SEEKFUNC_OK;
}

// Called about once a second also while the service is silent: a stop of the program
// (which on Windows runs beside this path) ends the transfer there.
int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancelled(*static_cast<Exchange*>(userdata)->request) || interrupt::requested() ? 1 : 0;
}

// Framing is ours: it must match the body that is actually sent.
bool framingHeader(std::string_view name) {
  return ascii::equalFold(name, "Content-Length") || ascii::equalFold(name, "Transfer-Encoding");
}

Result<> checkRequest(const Request& r) {
  if (!ascii::isToken(r.method)) return fail("invalid method " + text::quote(r.method));
  // curl would guess "http://" for a URL without one; such a URL (one from a record, say)
  // is not sent anywhere. A relative Location was resolved against its request before this.
  auto target = parseURL(r.url);
  if (!target) return fail(target.error().message());
  if (target->scheme != "http" && target->scheme != "https") {
    return fail("unsupported protocol scheme " + text::quote(target->scheme));
  }
  if (target->host.empty()) return fail("no host in request URL");
  for (const auto& [name, value] : r.headers.entries()) {
    if (!ascii::isToken(name)) return fail("invalid header field name " + text::quote(name));
    for (char c : value) {
      if (c == '\r' || c == '\n' || c == '\0') {
        return fail("invalid header field value for " + text::quote(name));
      }
    }
  }
  return {};
}

using SList = std::unique_ptr<curl_slist, decltype(&::curl_slist_free_all)>;

class CurlClient : public Client {
 public:
  CurlClient(std::shared_ptr<Transport> transport, RedirectPolicy policy)
      : transport_(std::move(transport)), policy_(std::move(policy)) {
    if (!policy_) policy_ = defaultRedirectPolicy;
  }

  Result<Response> Do(Request request, const BodyHandler& handler) override {
    if (auto ok = checkRequest(request); !ok) {
      return fail(networkError(request.method, request.url, ok.error().message()));
    }
    const CurlApi* api = TRY(curlApi());
    CURL* handle = TRY(transport_->acquire(api));
    struct Release {
      Transport& t;
      CURL* h;
      ~Release() { t.release(h); }
    } release{*transport_, handle};

    const std::string firstMethod = request.method;
    std::vector<Request> via;
    for (;;) {
      Response response = TRY(hop(*api, handle, request, handler));
      if (!isFollowed(response)) {
        return response;
      }
      auto next = redirectRequest(request, response.statusCode, response.headers.get("Location"));
      if (!next) return fail(networkError(firstMethod, request.url, next.error().message()));
      std::string from = request.url;
      via.push_back(std::move(request));
      if (auto ok = policy_(*next, via); !ok) {
        return fail(networkError(firstMethod, from, std::move(ok).error()));
      }
      if (auto ok = checkRequest(*next); !ok) {
        return fail(networkError(firstMethod, from, ok.error().message()));
      }
      request = std::move(*next);
    }
  }

  std::shared_ptr<Client> withRedirectPolicy(RedirectPolicy policy) const override {
    return std::make_shared<CurlClient>(transport_, std::move(policy));
  }
  RedirectPolicy redirectPolicy() const override { return policy_; }

 private:
  Result<Response> hop(const CurlApi& api, CURL* h, const Request& req, const BodyHandler& handler) {
    if (cancelled(req)) return fail(Error::wrap(subject(req.method, req.url), ErrCancelled()));
    auto target = parseURL(req.url);
    std::string proxy;
    if (target) {
      auto p = proxyFor(*target);
      if (!p) return fail(networkError(req.method, req.url, p.error().message()));
      proxy = std::move(*p);
    }

    Exchange x;
    x.request = &req;
    x.onBody = &handler;
    char errbuf[CURL_ERROR_SIZE] = {0};

    bool isHead = req.method == "HEAD";
    bool sendsBody = !isHead && (req.hasBody || !req.body.empty() || req.method == "POST" ||
                                 req.method == "PUT" || req.method == "PATCH");

    SList headers(nullptr, api.slistFreeAll);
    auto addHeader = [&](const std::string& line) -> Result<> {
      curl_slist* next = api.slistAppend(headers.get(), line.c_str());
      if (next == nullptr) return fail(outOfMemory());
      (void)headers.release();
      headers.reset(next);
      return {};
    };
    for (const auto& [name, value] : req.headers.entries()) {
      if (framingHeader(name)) continue;
      // "Name:" would tell curl to drop the header; "Name;" sends it empty.
      TRY(addHeader(value.empty() ? name + ";" : name + ": " + value));
    }
    // Headers curl would add of its own accord that nobody asked for.
    if (!req.headers.has("Expect")) TRY(addHeader("Expect:"));
    if (!req.headers.has("Accept")) TRY(addHeader("Accept:"));
    if (sendsBody && !req.headers.has("Content-Type")) TRY(addHeader("Content-Type:"));

    api.easyReset(h);  // keeps the connection cache
    auto set = [&](CURLoption opt, auto value) -> Result<> {
      CURLcode rc = api.easySetopt(h, opt, value);
      if (rc == CURLE_OUT_OF_MEMORY) return fail(outOfMemory());  // a copy of a text
      if (rc != CURLE_OK) return fail(networkError(req.method, req.url, api.easyStrerror(rc)));
      return {};
    };
    TRY(set(CURLOPT_ERRORBUFFER, errbuf));
    TRY(set(CURLOPT_URL, req.url.c_str()));
    // A Location must never lead curl to a local file or another protocol.
    TRY(set(CURLOPT_PROTOCOLS_STR, "http,https"));
    TRY(set(CURLOPT_NOSIGNAL, 1L));
    TRY(set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)));
    TRY(set(CURLOPT_FOLLOWLOCATION, 0L));
    TRY(set(CURLOPT_PATH_AS_IS, 1L));
    TRY(set(CURLOPT_PROXY, proxy.c_str()));
    TRY(set(CURLOPT_NOPROXY, proxy.empty() ? "*" : ""));
    TRY(set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    // Not with a request body: this libcurl then fails a 307 on a streamed body with "bad argument".
    // libcurl takes no size while the handle still holds an earlier transfer's buffer (one whose
    // lookup failed keeps it); that buffer serves.
    if (!sendsBody) {
      CURLcode rc = api.easySetopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
      if (rc != CURLE_OK && rc != CURLE_BAD_FUNCTION_ARGUMENT) return fail(networkError(req.method, req.url, api.easyStrerror(rc)));
    }
    TRY(set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
    const std::string caFile = fs::lookupEnv("SSL_CERT_FILE").value_or("");
    const std::string caDir = fs::lookupEnv("SSL_CERT_DIR").value_or("");
    if (!caFile.empty()) TRY(set(CURLOPT_CAINFO, caFile.c_str()));
    // Schannel (Windows) has no certificate directory; there the system store serves.
    if (!caDir.empty()) {
      CURLcode rc = api.easySetopt(h, CURLOPT_CAPATH, caDir.c_str());
      if (rc != CURLE_OK && rc != CURLE_NOT_BUILT_IN) return fail(networkError(req.method, req.url, api.easyStrerror(rc)));
    }
#ifdef _WIN32
    // Schannel fails a request when the revocation server cannot be reached, as it often cannot
    // behind a company proxy; Windows' own HTTP stacks take that as no answer. Revoked still
    // fails. The same for an https proxy's own certificate.
    TRY(set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)));
    TRY(set(CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)));
#endif
    TRY(set(CURLOPT_HTTPHEADER, headers.get()));
    TRY(set(CURLOPT_HEADERFUNCTION, &onHeader));
    TRY(set(CURLOPT_HEADERDATA, static_cast<void*>(&x)));
    TRY(set(CURLOPT_WRITEFUNCTION, &onBody));
    TRY(set(CURLOPT_WRITEDATA, static_cast<void*>(&x)));
    TRY(set(CURLOPT_NOPROGRESS, 0L));
    TRY(set(CURLOPT_XFERINFOFUNCTION, &onProgress));
    TRY(set(CURLOPT_XFERINFODATA, static_cast<void*>(&x)));

    if (isHead) {
      TRY(set(CURLOPT_NOBODY, 1L));
    } else if (sendsBody) {
      TRY(set(CURLOPT_POST, 1L));
      TRY(set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.bodySize())));
      TRY(set(CURLOPT_READFUNCTION, &onRead));
      TRY(set(CURLOPT_READDATA, static_cast<void*>(&x)));
      TRY(set(CURLOPT_SEEKFUNCTION, &onSeek));
      TRY(set(CURLOPT_SEEKDATA, static_cast<void*>(&x)));
      if (req.method != "POST") TRY(set(CURLOPT_CUSTOMREQUEST, req.method.c_str()));
    } else if (req.method == "GET") {
      TRY(set(CURLOPT_HTTPGET, 1L));
    } else {
      TRY(set(CURLOPT_CUSTOMREQUEST, req.method.c_str()));
    }

    prepareLookups();
    const uint64_t failedBefore = curlFailedAllocations();
    CURLcode rc = api.easyPerform(h);
    // Memory ran out where one of curl's allocations failed, or its resolver did; the latter is
    // told now, before the reset gives back what the transfer held.
    const bool curlShort = rc != CURLE_OK && curlFailedAllocations() != failedBefore;
    const ResolverShortage resolver = rc != CURLE_OK && !curlShort ? resolverShortageOf(rc, errbuf) : ResolverShortage::none;
    // The proxy's answer to CONNECT, read before the reset clears it.
    long connectCode = 0;
    if (rc != CURLE_OK && api.easyGetinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode) != CURLE_OK) connectCode = 0;
    // Drop what points into this frame before the handle goes back to the pool.
    api.easyReset(h);
    if (x.enough) return std::move(x.response);
    if (curlShort || resolver == ResolverShortage::memory) return fail(outOfMemory());
    if (resolver == ResolverShortage::threads) {
      return fail(networkError(req.method, req.url, "cannot start a thread: process or thread limit reached"));
    }
    if (x.callbackError) {
      // Said as the other network errors are, naming the request.
      if (x.callbackError->is(ErrBodyTooLarge())) {
        return fail(networkError(req.method, req.url, std::move(*x.callbackError)));
      }
      return fail(std::move(*x.callbackError));
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && cancelled(req)) {
      return fail(Error::wrap(subject(req.method, req.url), ErrCancelled()));
    }
    // A redirect is followed on its head alone; how its body ended does not matter.
    if (x.headComplete && isFollowed(x.response)) return std::move(x.response);
    // Memory did not run out (above), so curl refused a header line over its bound, or the
    // heads it handed over went past its bound on them all.
    if (!x.headComplete && (rc == CURLE_OUT_OF_MEMORY || x.headBytes > kCurlHeadLimit)) {
      return fail(networkError(req.method, req.url, "response header section too large"));
    }
    if (rc == CURLE_OK && !x.headComplete) {
      return fail(networkError(req.method, req.url, "connection closed before the end of the response header"));
    }
    if (rc != CURLE_OK) {
      std::string message = api.easyStrerror(rc);
      std::string detail = errbuf[0] != '\0' ? redactedText(errbuf) : message;
      if (connectCode != 0 && (connectCode < 200 || connectCode > 299)) {
        // curl says only that receiving failed.
        std::string_view reason = reasonPhrase(static_cast<int>(connectCode));
        message = "proxy refused the connection: status " + std::to_string(connectCode);
        if (!reason.empty()) message += " " + std::string(reason);
      } else if (tlsFailure(rc) || detail.find(message) != std::string::npos) {
        message = detail;
      } else {
        // curl's own words beside its code's, which they do not repeat.
        message += ": " + detail;
      }
      return fail(networkError(req.method, req.url, std::move(message), std::move(detail)));
    }
    return std::move(x.response);
  }

  std::shared_ptr<Transport> transport_;
  RedirectPolicy policy_;
};

}  // namespace

std::shared_ptr<Client> newDefaultClient() {
  return std::make_shared<CurlClient>(std::make_shared<Transport>(), defaultRedirectPolicy);
}

}  // namespace platform::http
