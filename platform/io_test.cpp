#include "platform/io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace platform::io {
namespace {

// `size` bytes of 'x' (none: without end) in reads of at most `chunk`, counting what it gave.
class Source : public Reader {
 public:
  Source(std::optional<uint64_t> size, size_t chunk) : left_(size.value_or(UINT64_MAX)), chunk_(chunk) {}
  Result<size_t> read(char* buf, size_t n) override {
    const size_t k = static_cast<size_t>(std::min<uint64_t>({n, chunk_, left_}));
    std::fill_n(buf, k, 'x');
    left_ -= k;
    given += k;
    return k;
  }
  uint64_t given = 0;

 private:
  uint64_t left_;
  size_t chunk_;
};

TEST(ReadAll, StopsOneBytePastItsLimit) {
  struct Case {
    std::optional<uint64_t> size;  // none: a source without end
    size_t chunk;
    uint64_t limit;
    bool fits;
  };
  const Case cases[] = {
      {9, 1, 10, true},          {10, 1, 10, true},       {10, 3, 10, true},
      {11, 1, 10, false},        {11, 64 << 10, 10, false}, {std::nullopt, 3, 10, false},
      {0, 1, 0, true},           {1, 1, 0, false},
      {200000, 4096, 200000, true}, {200001, 64 << 10, 200000, false}, {std::nullopt, 64 << 10, 200000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size.value_or(0) << " chunk " << c.chunk << " limit " << c.limit);
    Source source(c.size, c.chunk);
    auto got = readAll(source, c.limit);
    if (c.fits) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, std::string(*c.size, 'x'));
      continue;
    }
    ASSERT_FALSE(got.has_value());
    const auto* tooLarge = got.error().as<TooLarge>();
    ASSERT_NE(tooLarge, nullptr);
    EXPECT_EQ(tooLarge->limit, c.limit);
    EXPECT_EQ(got.error().message(), "more than " + std::to_string(c.limit) + " bytes");
    // A source without end is left as soon as it has shown that it is too long.
    EXPECT_EQ(source.given, c.limit + 1);
  }
}

TEST(ReadAll, LimitInMebibytesReadsAsSuch) {
  Source source(std::nullopt, 64 << 10);
  auto got = readAll(source, uint64_t{1} << 20);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "more than 1 MiB");
}

}  // namespace
}  // namespace platform::io
