#include "platform/fs/console.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

namespace platform::fs {
namespace {

// A console as the replaced calls keep it: its mode (none: no console), whether it takes a
// new one, and every mode it was asked to take.
struct FakeConsole {
  std::optional<uint32_t> mode;
  bool accepts = true;
  int reads = 0;
  std::vector<std::pair<int, uint32_t>> sets;

  ConsoleMode calls() {
    return {.get = [this](int) {
              ++reads;
              return mode;
            },
            .set = [this](int fd, uint32_t m) {
              sets.emplace_back(fd, m);
              if (accepts) mode = m;
              return accepts;
            }};
  }
};

class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    restoreConsoleModes();
    replaceConsoleMode(std::move(system_));
  }
  FakeConsole console_;
  ConsoleMode system_ = replaceConsoleMode(console_.calls());
};

using Sets = std::vector<std::pair<int, uint32_t>>;

// Standard output asked twice, then the modes put back as at exit.
TEST_F(ConsoleTest, ProcessingTurnedOnOnceAndPutBack) {
  constexpr uint32_t kOld = 0x0003;  // processed output, wrap at end of line
  constexpr uint32_t kOn = kOld | kVirtualTerminalProcessing;
  struct Case {
    const char* name;
    std::optional<uint32_t> mode;
    bool accepts;
    bool shows;
    Sets asked;     // while showsEscapes ran
    Sets restored;  // by restoreConsoleModes
  };
  const Case cases[] = {
      {"not a console", std::nullopt, true, false, {}, {}},
      {"refused", kOld, false, false, {{1, kOn}, {1, kOn}}, {}},
      {"accepted", kOld, true, true, {{1, kOn}}, {{1, kOld}}},
      {"already on", kOn, true, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_ = {.mode = c.mode, .accepts = c.accepts};
    EXPECT_EQ(showsEscapes(std::cout), c.shows);
    EXPECT_EQ(showsEscapes(std::cout), c.shows);
    EXPECT_EQ(console_.sets, c.asked);
    console_.sets.clear();
    restoreConsoleModes();
    EXPECT_EQ(console_.sets, c.restored);
    restoreConsoleModes();  // nothing is put back twice
    EXPECT_EQ(console_.sets, c.restored);
  }
}

TEST_F(ConsoleTest, AStreamWithoutDescriptorIsNoConsole) {
  console_ = {.mode = 0x0003};
  std::ostringstream memory;
  EXPECT_FALSE(showsEscapes(memory));
  EXPECT_EQ(console_.reads, 0);
  EXPECT_EQ(console_.sets, Sets{});
}

}  // namespace
}  // namespace platform::fs
