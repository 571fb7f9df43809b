#include "platform/stack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/interrupt.hpp"
#include "platform/out_of_memory.hpp"

#ifndef _WIN32
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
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

// Where the work runs: on a thread of its own, or, where no thread can be made, on its stack
// on the caller's thread (Linux) or on the caller's own stack.
struct Road {
  std::string name;
  bool threadsRefused = false;
};

std::vector<Road> roadsWithRoom() {
  return {{"a thread of its own", false}, {"no thread can be made", true}};
}

struct RefusedThreads {
  explicit RefusedThreads(bool refused) { refuseThreads(refused); }
  ~RefusedThreads() { refuseThreads(false); }
};

#ifndef _WIN32
// Far deeper than a main thread's stack (8 MiB on Linux): 200,000 levels take some 100 MiB,
// also where no thread can be made (not under the sanitizers, where the work then runs on the
// caller's stack).
TEST(DeepStack, WorkDeeperThanTheMainStackRunsWhole) {
  constexpr uint64_t kLevels = 200000;
  std::vector<Road> roads = roadsWithRoom();
#ifdef TARN_SANITIZED
  roads.pop_back();
#endif
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const RefusedThreads refused(road.threadsRefused);
    EXPECT_EQ(runDeep([&] { return descend(kLevels); }), expectedSum(kLevels));
    // Once more: each call has its stack.
    EXPECT_EQ(runDeep([&] { return descend(kLevels); }), expectedSum(kLevels));
  }
}
#else
// Far deeper than a main thread's stack (32 MiB for these programs on Windows): 200,000
// levels take some 100 MiB.
TEST(DeepStack, WorkDeeperThanTheMainStackRunsWhole) {
  constexpr uint64_t kLevels = 200000;
  EXPECT_EQ(runDeep([&] { return descend(kLevels); }), expectedSum(kLevels));
  EXPECT_EQ(runDeep([&] { return descend(kLevels); }), expectedSum(kLevels));
}
#endif

TEST(DeepStack, WhatTheWorkThrowsIsThrownToTheCaller) {
  for (const Road& road : roadsWithRoom()) {
    SCOPED_TRACE(road.name);
    const RefusedThreads refused(road.threadsRefused);
    EXPECT_THROW(runDeep([] { throw std::runtime_error("from the deep"); }), std::runtime_error);
    try {
      runDeep([] { throw std::runtime_error("from the deep"); });
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "from the deep");
    }
    // Nested: the inner call runs where it is, and its exception travels both ways.
    EXPECT_THROW(runDeep([] { runDeep([] { throw std::length_error("inner"); }); }), std::length_error);
  }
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

void limitStack(size_t size) {
  const rlimit limit{size, size};
  if (::setrlimit(RLIMIT_STACK, &limit) != 0) std::_Exit(3);
}

// No core file from a death test's child that dies by SIGSEGV.
void noCore() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// Every road, set up in a death test's child. Under a limit on the address space, so that a
// stack to fill is some 60 MiB rather than 1 GiB; with too little room left for a stack of
// the least size, the work runs on the caller's, whose end is the room or its own limit.
struct LimitedRoad {
  std::string name;
  bool threadsRefused = false;
  size_t room = 0;
  size_t stackLimit = 0;  // 0: as it is
  void take() const {
    if (stackLimit != 0) limitStack(stackLimit);
    capRoom(room);
    refuseThreads(threadsRefused);
  }
};

std::vector<LimitedRoad> everyRoad() {
  return {
      {"a thread of its own", false, 256 * kMiB},
      {"no thread can be made", true, 256 * kMiB},
      {"no room for a stack", false, 64 * 1024},
      {"no thread and no room", true, 64 * 1024},
      {"no room for a stack, a small stack limit", false, kMiB, 512 * 1024},
  };
}
#endif

#ifndef TARN_SANITIZED
// An overflow of the stack the work runs on, wherever that is, ends the process with the
// report prepared for the run (the plain one when none is) and status 1, on both systems;
// never a crash.
TEST(DeepStackDeathTest, OverflowEndsWithThePreparedReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Report {
    std::string name;
    std::string report;  // empty: none made
    std::string pattern;
  };
  const Report reports[] = {
      {"no report made", "", "^Error: out of memory\n$"},
      {"the run's report", "{\n  \"error\": \"out of memory\"\n}\n", "^\\{\n  \"error\": \"out of memory\"\n\\}\n$"},
  };
#ifndef _WIN32
  const std::vector<LimitedRoad> roads = everyRoad();
#else
  const std::vector<Road> roads = roadsWithRoom();
#endif
  for (const auto& road : roads) {
    for (const Report& r : reports) {
      SCOPED_TRACE(road.name + ", " + r.name);
      EXPECT_EXIT(
          {
            if (!r.report.empty()) {
              oom::setReportMaker([&] { return r.report; });
              oom::prepareReport();
            }
#ifndef _WIN32
            road.take();
#else
            refuseThreads(road.threadsRefused);
#endif
            runDeep([] { return descend(UINT64_MAX); });
            std::exit(0);
          },
          ::testing::ExitedWithCode(1), r.pattern);
    }
  }
}
#endif

#if !defined(_WIN32) && !defined(TARN_SANITIZED)
// Any other SIGSEGV ends the process by it, as it would have without the handler: a fault in
// the work on every road, or after deep work; one sent by a process, to the process or to the
// thread, during deep work or after it.
TEST(DeepStackDeathTest, AnyOtherSegvEndsTheProcessByIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static volatile int* nowhere = nullptr;
  struct Segv {
    std::string name;
    void (*send)();
  };
  const Segv ways[] = {
      {"a fault", [] { *nowhere = 1; }},
      {"kill", [] { ::kill(::getpid(), SIGSEGV); }},
      {"sigqueue", [] { ::sigqueue(::getpid(), SIGSEGV, sigval{}); }},
      {"raise", [] { ::raise(SIGSEGV); }},
  };
  for (const Segv& way : ways) {
    for (const LimitedRoad& road : everyRoad()) {
      SCOPED_TRACE(way.name + " in the work, " + road.name);
      EXPECT_EXIT(
          {
            noCore();
            road.take();
            runDeep([&] {
              way.send();
              // A signal sent to the process may be taken by another thread a moment later.
              ::sleep(5);
            });
            std::_Exit(0);
          },
          ::testing::KilledBySignal(SIGSEGV), "");
    }
    SCOPED_TRACE(way.name + " after deep work");
    EXPECT_EXIT(
        {
          noCore();
          runDeep([] { return descend(1000); });
          way.send();
          ::sleep(5);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
  }
}

// Where the work runs on the caller's thread, a stop that comes as the work's stack is nearly
// spent is the stop: its handler runs on a stack of its own rather than into the guard. The
// end of the running stack is read from /proc/self/maps: the mapping the work runs on, or the
// main thread's stack at its limit.
uintptr_t stackEnd() {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  std::ifstream maps("/proc/self/maps");
  uintptr_t previousEnd = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    fields >> std::hex >> begin >> dash >> end;
    if (here >= begin && here < end) {
      if (!line.ends_with("[stack]")) return begin;
      rlimit limit{};
      ::getrlimit(RLIMIT_STACK, &limit);
      return std::max(previousEnd, end - limit.rlim_cur);
    }
    previousEnd = end;
  }
  return 0;
}

// Descends until less than `left` bytes of the stack are left above `end`, then calls `f`.
[[gnu::noinline]] void nearTheEnd(uintptr_t end, size_t left, void (*f)()) {
  volatile char frame[200];
  frame[0] = 0;
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < end + left) {
    f();
  } else {
    nearTheEnd(end, left, f);
  }
  if (frame[0] != 0) std::abort();  // the frame stays
}

TEST(DeepStackDeathTest, AStopAsTheStackIsSpentIsTheStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LimitedRoad roads[] = {
      {"no thread can be made", true, 256 * kMiB},
      {"no room for a stack, a small stack limit", false, kMiB, 512 * 1024},
  };
  for (const LimitedRoad& road : roads) {
    SCOPED_TRACE(road.name);
    EXPECT_EXIT(
        {
          interrupt::install();
          road.take();
          runDeep([] {
            const uintptr_t end = stackEnd();
            // Bound before the descent: the loader's first call of a function takes kilobytes.
            if (end == 0 || ::syscall(SYS_getpid) != ::getpid()) std::_Exit(4);
            nearTheEnd(end, 1024, [] {
              ::syscall(SYS_tgkill, ::syscall(SYS_getpid), ::syscall(SYS_gettid), SIGTERM);
              ::syscall(SYS_exit_group, 5);
            });
          });
          std::_Exit(6);
        },
        ::testing::KilledBySignal(SIGTERM), "");
  }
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
