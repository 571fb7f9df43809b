// The transport core of the Tarnhold library: the Client and its options, building and
// sending every REST request, API errors, paging and rate-limit headers, path escaping.
// Our choices: the default base URL and product token below; `do` is spelt `do_`.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/http/http.hpp"
#include "platform/http/url.hpp"
#include "platform/io.hpp"
#include "platform/json/codec.hpp"

namespace tarnhold {

inline constexpr std::string_view kDefaultBaseURL = "https://api.tarnhold.com";
inline constexpr std::string_view kDefaultUserAgent = "tarnhold-cpp";

// An answer of the service: the HTTP status and headers (the body is not kept after Do)
// and what the library reads from the headers.
struct Response : platform::http::Response {
  int64_t FirstPage = 0;
  int64_t PrevPage = 0;
  int64_t NextPage = 0;
  int64_t LastPage = 0;
  int64_t TotalCount = 0;
  int64_t RateLimitLimit = 0;
  int64_t RateLimitRemaining = 0;
  int64_t RateLimitReset = 0;
  std::string RequestID;
  std::string APIVersion;

  void parseLinkHeader();
};

// The error of every answer outside 200..299. It travels as the payload of a
// platform::Error whose text is text(); find it with err.as<tarnhold::Error>().
struct Error {
  int64_t StatusCode = 0;
  std::string Status;  // "404 Not Found"
  std::string Message;
  std::string Body;
  std::string RequestID;
  std::shared_ptr<const ::tarnhold::Response> Response;

  std::string text() const;
};

// True when the error is, or wraps, an API Error with that status code.
bool hasStatus(const platform::Error& err, int64_t status);
bool IsNotFound(const platform::Error& err);

// Query values: key -> values in order; encoded with keys in byte order.
class QueryValues : public platform::http::QueryValues {
 public:
  using platform::http::QueryValues::QueryValues;
  QueryValues() = default;
  void set(const std::string& key, std::string value) { (*this)[key] = {std::move(value)}; }
  void add(const std::string& key, std::string value) { (*this)[key].push_back(std::move(value)); }
  std::string Encode() const;
  const platform::http::QueryValues& EncodeMap() const { return *this; }
};

struct ListOptions {
  int64_t Page = 0;
  int64_t PerPage = 0;

  QueryValues Query() const;  // "page" and "per_page" when greater than 0
  void setDefaults();         // 0 -> page 1, 30 per page; negative values stay
};

// No options give an empty query; otherwise defaults are set in the caller's record.
QueryValues listQuery(ListOptions* opts);

struct MultipartFile {
  std::string FieldName;  // "file" when empty
  std::string FileName;   // only its last path element is sent; "file" when empty
  std::shared_ptr<platform::io::Reader> Reader;
};

struct MultipartRequest {
  std::map<std::string, std::string> Fields;
  std::vector<MultipartFile> Files;
};

// A list of bytes held contiguously (std::vector<uint8_t>, std::array<std::byte, N>, ...);
// texts are not counted here.
template <class T>
concept ByteList = !std::is_convertible_v<const T&, std::string_view> && requires(const T& v) {
  { std::size(v) } -> std::convertible_to<size_t>;
  requires sizeof(*std::data(v)) == 1;
  requires std::is_trivially_copyable_v<std::remove_cvref_t<decltype(*std::data(v))>>;
};

// The body of a request, converted from what the caller passes:
//   none / nullptr       no body
//   MultipartRequest     multipart/form-data (by value, or by pointer; a null pointer sends nothing)
//   byte list            the bytes unchanged
//   std::string, text    the bytes unchanged
//   shared_ptr<Reader>   read while sending
//   anything else        its JSON form ("application/json")
class Body {
 public:
  enum class Kind { None, Multipart, Raw, Reader, JSON };

  Body() = default;
  Body(std::nullptr_t) {}
  Body(const MultipartRequest* m);
  Body(MultipartRequest* m) : Body(static_cast<const MultipartRequest*>(m)) {}
  Body(MultipartRequest m);
  Body(std::string bytes) : kind_(Kind::Raw), bytes_(std::move(bytes)) {}
  Body(std::string_view bytes) : kind_(Kind::Raw), bytes_(bytes) {}
  Body(const char* bytes) {
    if (bytes != nullptr) *this = Body(std::string(bytes));
  }
  Body(std::shared_ptr<platform::io::Reader> reader);
  template <ByteList T>
  Body(const T& bytes)
      : kind_(Kind::Raw),
        bytes_(reinterpret_cast<const char*>(std::data(bytes)), std::size(bytes)) {}

  template <class T>
    requires(!ByteList<T> && !std::is_convertible_v<const T&, std::string_view> &&
             !std::is_convertible_v<const T&, std::shared_ptr<platform::io::Reader>> &&
             !std::same_as<std::remove_cv_t<std::remove_pointer_t<T>>, MultipartRequest> &&
             !std::same_as<T, Body> && !std::is_null_pointer_v<T>)
  Body(const T& value) : kind_(Kind::JSON) {
    if constexpr (std::is_pointer_v<T>) {
      auto encoded = value == nullptr ? platform::Result<std::string>("null")
                                      : platform::json::marshal(*value, false);
      setJSON(std::move(encoded));
    } else {
      setJSON(platform::json::marshal(value, false));
    }
  }

  Kind kind() const { return kind_; }
  const std::string& bytes() const { return bytes_; }  // raw bytes or JSON text
  const std::shared_ptr<const MultipartRequest>& multipart() const { return multipart_; }
  const std::shared_ptr<platform::io::Reader>& reader() const { return reader_; }
  const platform::Result<>& encodeStatus() const { return encodeStatus_; }

 private:
  void setJSON(platform::Result<std::string> encoded);

  Kind kind_ = Kind::None;
  std::string bytes_;
  std::shared_ptr<const MultipartRequest> multipart_;
  std::shared_ptr<platform::io::Reader> reader_;
  platform::Result<> encodeStatus_;
};

// Defined in tarnhold/request.hpp, which every file that decodes answers includes (it
// brings nlohmann's full header, kept out of here on purpose); without it a record target
// does not compile.
namespace detail {
template <class T>
struct Decoder;
}

// Receives the body of a successful answer chunk by chunk.
using BodySink = std::function<platform::Result<>(std::string_view chunk)>;

// Where the answer's body goes: nowhere, a record (or any decodable value) decoded from
// the whole body, or a writer fed as the body arrives.
class Target {
 public:
  Target() = default;
  Target(std::nullptr_t) {}
  Target(std::ostream& out);
  Target(std::ostream* out);
  template <class F>
    requires std::is_invocable_r_v<platform::Result<>, F&, std::string_view>
  Target(F sink) : sink_(std::move(sink)) {}
  template <class T>
    requires(!std::derived_from<T, std::ostream>)
  Target(T* out) {
    if (out != nullptr) {
      decodeOut_ = out;
      decode_ = &detail::Decoder<T>::decode;
    }
  }
  // Decoded by `decode(body, out, context)` instead.
  using Decode = platform::Result<> (*)(std::string_view body, void* out, const void* context);
  Target(void* out, Decode decode, const void* context) : decode_(decode), decodeOut_(out), context_(context) {}

  bool none() const { return !sink_ && decode_ == nullptr; }
  bool isWriter() const { return static_cast<bool>(sink_); }
  platform::Result<> write(std::string_view chunk) const { return sink_(chunk); }
  platform::Result<> decode(std::string_view body) const { return decode_(body, decodeOut_, context_); }

 private:
  BodySink sink_;
  Decode decode_ = nullptr;
  void* decodeOut_ = nullptr;
  const void* context_ = nullptr;
};

class Client;
using ClientOption = std::function<platform::Result<>(Client&)>;

ClientOption WithBaseURL(std::string url);
ClientOption WithToken(std::string token);
ClientOption WithUserAgent(std::string userAgent);
ClientOption WithDebug(std::ostream* out);
ClientOption WithHTTPClient(std::shared_ptr<platform::http::Client> client);

// Immutable after NewClient; safe to share between threads. A default-constructed Client
// is the "nil" client: every request fails with "tarnhold: nil client".
class Client {
 public:
  Client() = default;

  // Sends a prepared request.
  platform::Result<Response> Do(const platform::http::Request* request, const Target& target) const;

  // newRequest then Do: the call every operation makes.
  platform::Result<Response> do_(std::string_view method, std::string_view path,
                                 const Target& target = {}, const QueryValues& query = {},
                                 const platform::http::Headers& headers = {},
                                 const Body& body = {}) const;

  platform::Result<platform::http::Request> newRequest(std::string_view method, std::string_view path,
                                                       const QueryValues& query,
                                                       const platform::http::Headers& headers,
                                                       const Body& body) const;
  platform::Result<platform::http::URL> apiURL(std::string_view path) const;

  const platform::http::URL& baseURL() const { return baseURL_; }
  const std::shared_ptr<platform::http::Client>& httpClient() const { return httpClient_; }
  // A copy sending through another HTTP client (a download with its own redirect check).
  Client withHTTPClient(std::shared_ptr<platform::http::Client> http) const {
    Client copy = *this;
    copy.httpClient_ = std::move(http);
    return copy;
  }

 private:
  friend struct ClientAccess;
  friend platform::Result<Client> NewClient(const std::vector<ClientOption>& options);

  platform::http::URL baseURL_;
  std::string token_;
  std::shared_ptr<platform::http::Client> httpClient_;
  std::string userAgent_;
  std::string apiVersion_;
  bool debug_ = false;
  std::ostream* debugOut_ = nullptr;
};

// What an operation with a result returns: the decoded result and the answer it came in.
// Operations are free functions of this namespace taking the client first, e.g.
//   platform::Result<Reply<platform::json::List<Issue>>>
//       ListIssues(const Client& c, const std::string& owner, const std::string& repo,
//                  ListIssuesOptions* opts, const platform::json::KeepEntries<Issue>& keep = {});
// where a list operation's `keep` says which of the answer's entries are built (all by default).
// An operation without a result returns platform::Result<Response>. On an answer outside
// 200..299 the error carries the tarnhold::Error, and that carries the Response.
template <class T>
struct Reply {
  T Value{};
  tarnhold::Response Response;
};

// Defaults, then the options in order (null ones skipped); the first error ends it.
platform::Result<Client> NewClient(const std::vector<ClientOption>& options = {});

// Paths. Segments are escaped as single URL path segments ("/" -> %2F); empty, "." and
// ".." segments are refused.
platform::Result<> escapePathSegments(std::initializer_list<std::string*> segments);
template <class... S>
  requires(std::convertible_to<S, std::string*> && ...)
platform::Result<> escapePathSegments(S... segments) {
  return escapePathSegments({segments...});
}
platform::Result<std::string> repoPath(std::string owner, std::string repo);  // "/repos/o/r"
// Escapes each "/"-separated piece; empty pieces are kept.
platform::Result<std::string> pathEscapeSegments(std::string_view path);

// The pieces of the transport, exposed for the operations and tests.
struct EncodedBody {
  bool present = false;
  std::vector<platform::http::BodyPart> parts;
  std::string contentType;
};
platform::Result<EncodedBody> encodeRequestBody(const Body& body);
platform::Result<EncodedBody> encodeMultipart(const std::map<std::string, std::string>& fields,
                                              const std::vector<MultipartFile>& files);
Response newResponse(const platform::http::Response& http);
// An API Error for an answer outside 200..299 (body already read), or nothing.
platform::Result<> checkResponse(const Response& response, std::string_view body);
std::string parseErrorMessage(std::string_view body);
std::string parseLinkRel(std::string_view params);
int64_t parseHeaderInt(const platform::http::Headers& headers, std::string_view name);
int64_t parseHeaderInt64(const platform::http::Headers& headers, std::string_view name);
std::string firstHeader(const platform::http::Headers& headers, std::initializer_list<std::string_view> names);

}  // namespace tarnhold
