/*
 * Builds the sentinel on the first call and returns that same object afterwards.
 */
#include "internal/auth/missing_token.hpp"

namespace tarn::auth {

const platform::Error& ErrMissingToken() {
  static const platform::Error err = platform::Error::sentinel("missing Tarnhold token");
  return err;
}

}  // namespace tarn::auth
