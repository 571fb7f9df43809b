/*
 * Builds error chains whose causes are shared and immutable, and searches them by sentinel
 * identity rather than by message text.
 */
#include "platform/error.hpp"

#include <new>

namespace platform {

Error Error::wrap(std::string_view context, Error cause) {
  std::string message(context);
  message += ": ";
  message += cause.message();
  return withCause(std::move(message), std::move(cause));
}

Error Error::withCause(std::string message, Error cause) {
  Error e(std::move(message));
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::sentinel(std::string message) {
  Error e(std::move(message));
  // The address is the identity and the 0 is never read; copies of the error share the pointer, so
  // they still match.
  e.identity_ = std::make_shared<const int>(0);
  return e;
}

bool Error::is(const Error& target) const {
  // Without this, a target with no identity would match any error that has none either.
  if (!target.identity_) return false;
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->identity_ == target.identity_) return true;
  }
  return false;
}

const Error& ErrCancelled() {
  static const Error err = Error::sentinel("context canceled");
  return err;
}

std::string exceptionText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  return e.what();
}

}  // namespace platform
