// Errors as values: a message, an optional wrapped cause, and an optional typed payload
// that callers find again through the cause chain (`is` for sentinels, `as<T>` for payloads).
#pragma once

#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace platform {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // "context: cause", keeping the cause for look-ups (the "%w" of the messages).
  static Error wrap(std::string_view context, Error cause);
  // A message written in full by the caller that still keeps `cause` in the chain,
  // for messages where the cause's text is not simply appended.
  static Error withCause(std::string message, Error cause);

  // A distinct error value that `is` recognises wherever it sits in a chain.
  static Error sentinel(std::string message);

  // An error carrying a typed payload (the library's API error, an exit status, ...).
  template <class T>
  static Error withPayload(std::string message, T payload) {
    Error e(std::move(message));
    e.payload_ = std::make_shared<const T>(std::move(payload));
    e.payloadType_ = std::type_index(typeid(T));
    return e;
  }

  // The same, keeping `cause` in the chain (a network error wrapping a policy's refusal).
  template <class T>
  static Error withPayload(std::string message, T payload, Error cause) {
    Error e = withPayload(std::move(message), std::move(payload));
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error, or one it wraps, is `target` (same sentinel identity).
  bool is(const Error& target) const;

  // The first payload of type T along the chain, or nullptr.
  template <class T>
  const T* as() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (e->payload_ && e->payloadType_ == std::type_index(typeid(T))) {
        return static_cast<const T*>(e->payload_.get());
      }
    }
    return nullptr;
  }

  bool operator==(const Error&) const = delete;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const void> identity_;  // set for sentinels only
  std::shared_ptr<const void> payload_;
  std::type_index payloadType_ = std::type_index(typeid(void));
};

// A class rather than an alias of std::expected, so that it can be [[nodiscard]]: a result
// dropped on the floor (an error never looked at) does not compile.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}  // NOLINT
  Result(std::expected<T, Error>&& other) noexcept(std::is_nothrow_move_constructible_v<std::expected<T, Error>>)  // NOLINT
      : std::expected<T, Error>(std::move(other)) {}
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}
inline std::unexpected<Error> wrapErr(std::string_view context, Error cause) {
  return std::unexpected<Error>(Error::wrap(context, std::move(cause)));
}

// Payload of errors from the HTTP transport (connection, TLS, URL, redirect refusals):
// the error report classifies them as "network".
struct NetworkError {
  std::string detail;
};

// Payload of an error that carries its own exit status; the command-line framework
// prints its text and ends the process with that status.
struct ExitCode {
  int status = 1;
};

// The sentinel of a cancelled operation.
const Error& ErrCancelled();

// A caught exception's text, for an error made of it: an allocation failure reads "out of
// memory", where std::bad_alloc's own text is only its class's name.
std::string exceptionText(const std::exception& e);

}  // namespace platform

// Propagates the error of a Result, or yields its value:
//   auto cfg = TRY(config::Load(path));
#define TRY(expr)                                                     \
  ({                                                                  \
    auto&& tryResult_ = (expr);                                       \
    if (!tryResult_) return std::unexpected(std::move(tryResult_).error()); \
    std::move(tryResult_).value();                                    \
  })

// Like TRY, but wraps the error with a context first ("read config: %w").
#define TRY_WRAP(context, expr)                                                       \
  ({                                                                                  \
    auto&& tryResult_ = (expr);                                                       \
    if (!tryResult_)                                                                  \
      return std::unexpected(::platform::Error::wrap((context), std::move(tryResult_).error())); \
    std::move(tryResult_).value();                                                    \
  })
