#include "platform/json/document.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/decode.hpp"
#include "testsupport/assert_ok.hpp"

// This test program's allocations are counted, and can be made to fail after a number of
// them: what a full memory does to the decoders.
namespace {

std::atomic<long> gAllocationsLeft{-1};  // -1: no limit
std::atomic<long> gAllocations{0};

void* countedAllocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  for (long left = gAllocationsLeft.load(); left >= 0;) {
    if (left == 0) throw std::bad_alloc();
    if (gAllocationsLeft.compare_exchange_weak(left, left - 1)) break;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace platform::json {
namespace {

struct AnyHolder {
  int64_t ID = 0;
  Any Extra;
};
constexpr auto jsonFields(const AnyHolder*) { return fields("AnyHolder", field("id", &AnyHolder::ID), field("extra", &AnyHolder::Extra)); }

// Records with nested lists and objects, and one value nested as deep as documents are built.
std::string recordsText() {
  std::string text = "[";
  for (int i = 0; i < 300; ++i) {
    text += R"({"id":)" + std::to_string(i) + R"(,"extra":{"tags":["a","b",{"c":[1,2]}],"name":"item-)" +
            std::to_string(i) + R"("}},)";
  }
  const int depth = Reader::kMaxWalkDepth - 2;
  text += R"({"id":-1,"extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}]";
  return text;
}

// How many allocations dropping `value` takes.
template <class T>
long allocationsToDrop(T value) {
  const long before = gAllocations.load();
  { T dropped = std::move(value); }
  return gAllocations.load() - before;
}

TEST(Document, DroppingTakesNoMemory) {
  const std::string text = recordsText();
  auto generic = parseGeneric(text);
  ASSERT_OK(generic);
  EXPECT_EQ(allocationsToDrop(std::move(*generic)), 0);
  auto exact = parse(text);
  ASSERT_OK(exact);
  EXPECT_EQ(allocationsToDrop(std::move(*exact)), 0);
  auto items = unmarshal<std::vector<AnyHolder>>(text);
  ASSERT_OK(items);
  EXPECT_EQ(allocationsToDrop(std::move(*items)), 0);
  // A document made by code goes the same way.
  EXPECT_EQ(allocationsToDrop(Document(nlohmann::json::parse(R"({"a":[[1],{"b":[]}],"c":{}})"))), 0);
}

// Memory running out anywhere in the decoding is an exception the caller gets, with what was
// built freed: nlohmann's own teardown of the half-built document would need memory again,
// inside a destructor, and end the program.
TEST(Document, RunningOutOfMemoryWhileDecodingThrows) {
  const std::string text = recordsText();
  struct Road {
    const char* name;
    bool (*decode)(const std::string&);  // true when it got to the end
  };
  const Road roads[] = {
      {"generic", [](const std::string& t) { return parseGeneric(t).has_value(); }},
      {"exact", [](const std::string& t) { return parse(t).has_value(); }},
      {"records with any values", [](const std::string& t) { return unmarshal<std::vector<AnyHolder>>(t).has_value(); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    int failures = 0;
    bool finished = false;
    for (long budget = 0; !finished; budget = budget < 64 ? budget + 1 : budget * 3 / 2) {
      bool threw = false;
      try {
        gAllocationsLeft = budget;
        finished = road.decode(text);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      gAllocationsLeft = -1;
      if (!threw) {
        ASSERT_TRUE(finished) << "after " << budget << " allocations";
      }
      failures += threw ? 1 : 0;
    }
    EXPECT_GT(failures, 20);
  }
}

}  // namespace
}  // namespace platform::json
