/*
 * Checks the failure text of both result assertions, and that a held value passes; the gtest-spi
 * macros catch the expected failures.
 */
#include "testsupport/assert_ok.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace testsupport {
namespace {

// A free function, because the statement inside EXPECT_FATAL_FAILURE cannot refer to the test's
// local variables.
platform::Result<int> unreadable() {
  return platform::wrapErr("read config",
                           platform::Error::withCause("config file is unreadable", platform::Error("permission denied")));
}

platform::Result<int> seven() { return 7; }

TEST(AssertOk, FailureShowsTheExpressionAndEveryCause) {
  const char* chain =
      "unreadable() failed: read config: config file is unreadable\n"
      "  caused by: config file is unreadable\n"
      "  caused by: permission denied";
  EXPECT_NONFATAL_FAILURE(EXPECT_OK(unreadable()), chain);
  EXPECT_NONFATAL_FAILURE(EXPECT_OK(unreadable()) << "case 3", "permission denied\ncase 3");
  EXPECT_FATAL_FAILURE(ASSERT_OK(unreadable()), chain);
  EXPECT_OK(seven());
  ASSERT_OK(seven());
}

}  // namespace
}  // namespace testsupport
