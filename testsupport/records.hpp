// Table checks for records with the plain field-list form: a sample with every key set,
// written compactly in field order, decodes and re-encodes to the same text; an empty
// record writes exactly the keys that are always written.
//
//   const RecordCase cases[] = {
//       recordCase<Issue>(R"({"id":1,"number":2,...})", R"({"number":0,...})"),
//   };
//   for (const auto& c : cases) c.check(c);
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/json/decode.hpp"
#include "testsupport/assert_ok.hpp"

namespace testsupport {

struct RecordCase {
  std::string_view full;   // every key set, compact, in field order
  std::string_view empty;  // what a default-constructed record writes
  void (*check)(const RecordCase&);
};

template <class T>
void checkRecord(const RecordCase& c) {
  auto decoded = platform::json::unmarshal<T>(c.full);
  ASSERT_OK(decoded) << c.full;
  EXPECT_EQ(platform::json::marshal(*decoded, false).value(), c.full);
  EXPECT_EQ(platform::json::marshal(T{}, false).value(), c.empty) << c.full;
}

template <class T>
constexpr RecordCase recordCase(std::string_view full, std::string_view empty) {
  return {full, empty, &checkRecord<T>};
}

}  // namespace testsupport
