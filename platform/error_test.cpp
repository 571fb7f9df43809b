/*
 * Checks how errors are wrapped, matched and passed up, the last with three small functions in a
 * row: `check` calls `doubled`, which calls `parsePositive`.
 */
#include "platform/error.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace platform {
namespace {

Result<int> parsePositive(int v) {
  if (v <= 0) return fail("must be positive");
  return v;
}

Result<int> doubled(int v) {
  int x = TRY_WRAP("parse", parsePositive(v));
  return x * 2;
}

Result<> check(int v) {
  TRY(doubled(v));
  return {};
}

TEST(Error, WrapKeepsCauseAndText) {
  Error sentinel = Error::sentinel("missing token");
  Error wrapped = Error::wrap("read config", Error::wrap("load", sentinel));
  EXPECT_EQ(wrapped.message(), "read config: load: missing token");
  EXPECT_TRUE(wrapped.is(sentinel));
  // Equal text is not enough: an error made from a message alone has no identity, so it matches in
  // neither direction.
  EXPECT_FALSE(Error("missing token").is(sentinel));
  EXPECT_FALSE(wrapped.is(Error("missing token")));
}

TEST(Error, PayloadFoundThroughChain) {
  Error api = Error::withPayload("boom", ExitCode{3});
  Error outer = Error::wrap("ctx", api);
  ASSERT_NE(outer.as<ExitCode>(), nullptr);
  EXPECT_EQ(outer.as<ExitCode>()->status, 3);
  // The search goes through both links, finds only an ExitCode, and ends in null.
  EXPECT_EQ(outer.as<NetworkError>(), nullptr);
}

TEST(Error, ExceptionTextNamesAnAllocationFailure) {
  EXPECT_EQ(exceptionText(std::bad_alloc()), "out of memory");
  EXPECT_EQ(exceptionText(std::bad_array_new_length()), "out of memory");  // a bad_alloc too
  EXPECT_EQ(exceptionText(std::runtime_error("index out of range")), "index out of range");
}

TEST(Error, TryPropagates) {
  EXPECT_EQ(doubled(4).value(), 8);
  ASSERT_FALSE(doubled(-1));
  EXPECT_EQ(doubled(-1).error().message(), "parse: must be positive");
  EXPECT_TRUE(check(2).has_value());
  // 0 fails in `parsePositive` and gains "parse: " in `doubled`; `check` uses the plain TRY, so no
  // second prefix is added.
  EXPECT_EQ(check(0).error().message(), "parse: must be positive");
}

}  // namespace
}  // namespace platform
