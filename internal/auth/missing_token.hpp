// The error credential resolution returns when no token is found; the error report
// recognises it anywhere in a cause chain and adds its hint.
#pragma once

#include "platform/error.hpp"

namespace tarn::auth {

// "missing Tarnhold token"
const platform::Error& ErrMissingToken();

}  // namespace tarn::auth
