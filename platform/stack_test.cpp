#include "platform/stack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/out_of_memory.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#endif

namespace platform::stack {
namespace {

// A call per level with a frame of some 512 bytes that the compiler can neither fold nor turn
// into a loop: `levels` of it need about levels/2 KiB of stack.
[[gnu::noinline]] uint64_t descend(uint64_t levels) {
  volatile char frame[480];
  frame[0] = static_cast<char>(levels);
  if (levels == 0) return 0;
  return descend(levels - 1) + static_cast<unsigned char>(frame[0]);
}

uint64_t expectedSum(uint64_t levels) {
  uint64_t sum = 0;
  for (uint64_t i = 1; i <= levels; ++i) sum += static_cast<unsigned char>(static_cast<char>(i));
  return sum;
}

// Far deeper than a main thread's stack (8 MiB on Linux, 32 MiB for these programs on
// Windows): 200,000 levels take some 100 MiB.
TEST(DeepStack, WorkDeeperThanTheMainStackRunsWhole) {
  constexpr uint64_t kLevels = 200000;
  EXPECT_EQ(runDeep([&] { return descend(kLevels); }), expectedSum(kLevels));
  // Once more: each call has its stack.
  EXPECT_EQ(runDeep([&] { return descend(kLevels); }), expectedSum(kLevels));
}

TEST(DeepStack, WhatTheWorkThrowsIsThrownToTheCaller) {
  EXPECT_THROW(runDeep([] { throw std::runtime_error("from the deep"); }), std::runtime_error);
  try {
    runDeep([] { throw std::runtime_error("from the deep"); });
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "from the deep");
  }
  // Nested: the inner call runs on the thread it is on, and its exception travels both ways.
  EXPECT_THROW(runDeep([] { runDeep([] { throw std::length_error("inner"); }); }), std::length_error);
}

#if !defined(_WIN32) && !defined(TARN_SANITIZED)
constexpr size_t kMiB = size_t{1} << 20;

// What the process maps now, in bytes.
size_t mappedNow() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Caps the address space at what is mapped now and `room` more.
void capRoom(size_t room) {
  const size_t cap = mappedNow() + room;
  const rlimit limit{cap, cap};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
}
#endif

#ifndef TARN_SANITIZED
// An overflow of the deep stack ends the process with the report prepared for the run (the
// plain one when none is) and status 1, on both systems; never a crash. (On Linux under a
// limit, so that the stack to fill is some 60 MiB rather than 1 GiB.)
TEST(DeepStackDeathTest, OverflowEndsWithThePreparedReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string name;
    std::string report;  // empty: none made
    std::string pattern;
  };
  const Case cases[] = {
      {"no report made", "", "^Error: out of memory\n$"},
      {"the run's report", "{\n  \"error\": \"out of memory\"\n}\n", "^\\{\n  \"error\": \"out of memory\"\n\\}\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
#ifndef _WIN32
          capRoom(256 * kMiB);
#endif
          if (!c.report.empty()) {
            oom::setReportMaker([&] { return c.report; });
            oom::prepareReport();
          }
          runDeep([] { return descend(UINT64_MAX); });
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), c.pattern);
  }
}
#endif

#if !defined(_WIN32) && !defined(TARN_SANITIZED)
// Any other fault is left alone: on the deep thread and on the caller's after a deep run, it
// still ends the process by its signal.
TEST(DeepStackDeathTest, OtherFaultsStillCrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static volatile int* nowhere = nullptr;
  EXPECT_EXIT(runDeep([] { *nowhere = 1; }), ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(
      {
        runDeep([] { return descend(1000); });
        *nowhere = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

// Under a limit on the address space the stack is sized from the room left: the heap keeps
// most of it, and deep work still runs. With no room for a stack at all the work runs on the
// caller's stack.
TEST(DeepStackDeathTest, UnderAnAddressSpaceLimitTheHeapKeepsMostOfTheRoom) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 200 MiB of room: 120 MiB of heap beside some 10 MiB of stack.
  EXPECT_EXIT(
      {
        capRoom(200 * kMiB);
        runDeep([] {
          std::vector<char> heap(120 * kMiB, 'h');
          if (descend(20000) != expectedSum(20000) || heap.back() != 'h') std::_Exit(4);
        });
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Room for no thread: the work runs here.
  EXPECT_EXIT(
      {
        capRoom(64 * 1024);
        const uint64_t sum = runDeep([] { return descend(100); });
        std::_Exit(sum == expectedSum(100) ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace platform::stack
