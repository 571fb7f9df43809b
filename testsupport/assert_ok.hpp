// ASSERT_OK(r) and EXPECT_OK(r): the result holds a value. A failure shows the expression
// and the error with every cause it wraps, one per line; more may be streamed after it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/error.hpp"

namespace testsupport {

inline std::string errorChain(const platform::Error& error) {
  std::string text = error.message();
  for (const platform::Error* cause = error.cause(); cause != nullptr; cause = cause->cause()) {
    text += "\n  caused by: " + cause->message();
  }
  return text;
}

// Any result that tests true when it holds a value and whose error() is an Error.
template <class R>
::testing::AssertionResult holdsValue(const char* expression, const R& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expression << " failed: " << errorChain(result.error());
}

}  // namespace testsupport

#define ASSERT_OK(result) ASSERT_PRED_FORMAT1(::testsupport::holdsValue, result)
#define EXPECT_OK(result) EXPECT_PRED_FORMAT1(::testsupport::holdsValue, result)
