/*
 * Tests a pointer-sized optional on its own and as the entry type of record lists read from JSON.
 * Two small records give their field lists through jsonFields, which unmarshal uses to fill them
 * and marshal to write them back. Compile-time checks pin the entry types, the size and the moves;
 * the run-time tests go from a single box to lists with null entries and then to nested records.
 * Round trips compare text exactly, so the sample texts must be compact and keep their keys in
 * field order.
 */
#include "platform/json/box.hpp"

#include <string>
#include <type_traits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/json/codec.hpp"
#include "platform/json/decode.hpp"
#include "testsupport/assert_ok.hpp"

namespace platform::json {
namespace {

struct Item {
  std::string Name;
};
constexpr auto jsonFields(const Item*) { return fields("Item", field("name", &Item::Name)); }

struct Holder {
  std::string Title;
  Box<Item> Owner;
  List<Item> Items;
  List<Holder> Children;  // a record listing its own kind
};
// Under IfPresent a present but empty items list is still written, so {"items":[]} comes back
// unchanged. The other fields take the default rule, which drops them when empty.
constexpr auto jsonFields(const Holder*) {
  return fields("Holder", field("title", &Holder::Title), field("owner", &Holder::Owner),
                field("items", &Holder::Items, Written::IfPresent),
                field("children", &Holder::Children));
}

static_assert(std::is_same_v<Entry<Item>, Box<Item>>);
static_assert(std::is_same_v<Entry<std::string>, std::string>);
static_assert(std::is_same_v<Entry<int64_t>, int64_t>);
static_assert(std::is_same_v<Entry<Any>, Any>);
static_assert(std::is_same_v<ItemOf<List<Item>>, Item>);
static_assert(std::is_same_v<ItemOf<List<std::string>>, std::string>);
// std::vector copies its elements on growth if their move may throw, and copying a Box copies the
// record inside it.
static_assert(std::is_nothrow_move_constructible_v<Box<Item>>);
static_assert(std::is_nothrow_move_assignable_v<Box<Item>>);
// One pointer leaves no room for a separate flag, so the pointer itself has to tell absence.
static_assert(sizeof(Box<Holder>) == sizeof(void*));

TEST(BoxTest, BehavesAsAnOptionalHeldByPointer) {
  Box<Item> box;
  EXPECT_FALSE(box.has_value());
  EXPECT_FALSE(box);
  EXPECT_TRUE(box == std::nullopt);
  EXPECT_THROW((void)box.value(), std::bad_optional_access);
  EXPECT_EQ(box.value_or(Item{"fallback"}).Name, "fallback");

  box = Item{"a"};
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Name, "a");
  EXPECT_EQ((*box).Name, "a");

  // A copy is deep: changing it leaves the original alone.
  Box<Item> copy = box;
  copy->Name = "b";
  EXPECT_EQ(box->Name, "a");
  copy = box;
  EXPECT_EQ(copy->Name, "a");

  Box<Item> moved = std::move(copy);
  EXPECT_EQ(moved->Name, "a");

  box.emplace(Item{"c"});
  EXPECT_EQ(box.value().Name, "c");
  // Empty braces must give an empty box, not a box with a default Item; emplace() without
  // arguments, below, gives the latter.
  box = {};
  EXPECT_FALSE(box);
  moved = std::nullopt;
  EXPECT_FALSE(moved);
  moved.emplace();
  EXPECT_TRUE(moved);
  moved.reset();
  EXPECT_FALSE(moved);

  const std::optional<Item> fromOptional = Item{"d"};
  Box<Item> converted = fromOptional;
  EXPECT_EQ(converted->Name, "d");
}

// The rule for lists of records: a null entry stays absent, is skipped by present() (no table
// row) and is written back as null; the list keeps every entry as sent.
TEST(BoxTest, NullEntriesOfRecordListsStayAbsent) {
  struct Case {
    std::string name;
    std::string text;
    size_t entries;
    std::vector<std::string> present;
    std::string written;
  };
  // The entries count includes nulls and the present names do not: the first case has 4 entries
  // but 2 names. An empty object is a record with an empty name, hence {""} and not {}.
  const Case cases[] = {
      {"nulls between records", R"([{"name":"a"},null,{"name":"b"},null])", 4, {"a", "b"},
       R"([{"name":"a"},null,{"name":"b"},null])"},
      {"only null", "[null]", 1, {}, "[null]"},
      {"an empty record is not null", "[{}]", 1, {""}, "[{}]"},
      {"empty list", "[]", 0, {}, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = unmarshal<List<Item>>(c.text);
    ASSERT_OK(list);
    ASSERT_TRUE(list->has_value());
    EXPECT_EQ((*list)->size(), c.entries);
    std::vector<std::string> names;
    for (const Item& item : present(*list)) names.push_back(item.Name);
    EXPECT_EQ(names, c.present);
    EXPECT_EQ(marshal(*list, false).value_or("error"), c.written);
  }
  // A top-level null decodes successfully into an absent list, and present() must accept that list
  // and yield nothing.
  auto absent = unmarshal<List<Item>>("null");
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());
  EXPECT_TRUE(present(*absent).empty());
}

TEST(BoxTest, NestedBoxesAndListsRoundTrip) {
  const std::string cases[] = {
      R"({"title":"t","owner":{"name":"o"},"items":[null,{"name":"i"}],"children":[null,{"title":"c","items":[null]}]})",
      R"({"items":[]})",
      R"({"title":"no owner"})",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    auto holder = unmarshal<Holder>(text);
    ASSERT_OK(holder);
    EXPECT_EQ(marshal(*holder, false).value_or("error"), text);
  }
  // A null owner is absent, written under "if non-empty" as no key at all.
  auto nullOwner = unmarshal<Holder>(R"({"owner":null,"items":null})");
  // The items list is absent here, not empty, so even IfPresent leaves its key out.
  ASSERT_TRUE(nullOwner.has_value());
  EXPECT_FALSE(nullOwner->Owner);
  EXPECT_EQ(marshal(*nullOwner, false).value_or("error"), "{}");
  // A repeated key replaces the earlier value whole.
  auto repeated = unmarshal<Holder>(R"({"owner":{"name":"a"},"owner":null})");
  ASSERT_TRUE(repeated.has_value());
  EXPECT_FALSE(repeated->Owner);
}

}  // namespace
}  // namespace platform::json
