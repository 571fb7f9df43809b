#include "tarnhold/repositories.hpp"

#include <gtest/gtest.h>

#include "platform/json/decode.hpp"
#include "tarnhold/commits.hpp"
#include "tarnhold/labels.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using platform::json::List;
using platform::json::marshal;
using platform::json::unmarshal;

// A record that nests repositories the way issues and pull requests do.
struct Holder {
  Repository Plain;
  std::optional<Repository> Maybe;
  List<Repository> Many;
};
constexpr auto jsonFields(const Holder*) {
  using platform::json::field;
  return platform::json::fields("Holder", field("plain", &Holder::Plain), field("maybe", &Holder::Maybe),
                                field("many", &Holder::Many));
}

TEST(Repository, OwnerForms) {
  struct Case {
    std::string owner;  // JSON text of the owner member; empty: no member
    bool present;
    std::string login, printed;
  };
  std::vector<Case> cases = {
      {R"("acme")", true, "acme", R"({"name":"r","owner":{"login":"acme"}})"},
      {R"("")", true, "", R"({"name":"r","owner":{}})"},
      {R"({"login":"octo","id":3})", true, "octo", R"({"name":"r","owner":{"id":3,"login":"octo"}})"},
      {"null", false, "", R"({"name":"r"})"},
      {"", false, "", R"({"name":"r"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    std::string repo = c.owner.empty() ? R"({"name":"r"})" : R"({"name":"r","owner":)" + c.owner + "}";
    // The same rule holds at the top, nested as a plain or optional member, and in a list.
    std::string doc = R"({"plain":)" + repo + R"(,"maybe":)" + repo + R"(,"many":[)" + repo + "," + repo + "]}";
    auto top = unmarshal<Repository>(repo);
    auto holder = unmarshal<Holder>(doc);
    ASSERT_TRUE(top) << top.error().message();
    ASSERT_TRUE(holder) << holder.error().message();
    ASSERT_TRUE(holder->Maybe && holder->Many && holder->Many->size() == 2);
    for (const Repository* r : {&*top, &holder->Plain, &*holder->Maybe, &(*holder->Many)[1]}) {
      ASSERT_EQ(r->Owner.has_value(), c.present);
      if (c.present) {
        EXPECT_EQ(r->Owner->Login, c.login);
      }
      EXPECT_EQ(marshal(*r, false).value(), c.printed);
    }
  }
}

TEST(Repository, OwnerOfOtherTypeFailsTheWholeRecord) {
  for (std::string owner : {"5", "true", "[]"}) {
    std::string repo = R"({"name":"r","owner":)" + owner + "}";
    EXPECT_FALSE(unmarshal<Repository>(repo)) << owner;
    EXPECT_FALSE(unmarshal<Holder>(R"({"many":[)" + repo + "]}")) << owner;
  }
  EXPECT_FALSE(unmarshal<Repository>(R"({"name":7,"owner":"acme"})"));
}

TEST(Repository, OtherFieldsDecodeAsUsual) {
  auto r = unmarshal<Repository>(
      R"({"id":9,"full_name":"acme/r","private":true,"topics":[],"license":{"spdx_id":"MIT"},)"
      R"("permissions":{"admin":false,"pull":true},"pushed_at":"yesterday","new_key":{"x":1}})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(marshal(*r, false).value(),
            R"({"id":9,"full_name":"acme/r","private":true,"license":{"spdx_id":"MIT"},)"
            R"("permissions":{"pull":true},"pushed_at":"yesterday"})");
}

TEST(Records, EmptyValuesAreLeftOut) {
  struct Case {
    std::string in, printed;
    std::string (*roundTrip)(const std::string&);
  };
  auto via = []<class T>(T*) {
    return +[](const std::string& in) { return marshal(unmarshal<T>(in).value(), false).value(); };
  };
  std::vector<Case> cases = {
      {R"({"login":"u","is_verified":false,"followers":0,"site_admin":true,"plan":"pro"})",
       R"({"login":"u","site_admin":true})", via((User*)nullptr)},
      {R"({"created_at":"2024-02-30T25:00:00+13:00","updated_at":"soon"})",
       R"({"created_at":"2024-02-30T25:00:00+13:00","updated_at":"soon"})", via((User*)nullptr)},
      {R"({"organization":{},"role":"","user":null})", R"({"organization":{}})",
       via((OrganizationMembership*)nullptr)},
      {R"({"id":1,"exclusive":false,"is_archived":true})", R"({"id":1,"is_archived":true})",
       via((Label*)nullptr)},
      {R"({"sha":"a","parents":[{"sha":"p","parents":[]}],"files":[],"stats":{"total":0}})",
       R"({"sha":"a","parents":[{"sha":"p"}],"stats":{}})", via((Commit*)nullptr)},
      {R"({"organization":{"login":"org"},"permission":"pull","members_count":0})",
       R"({"permission":"pull","organization":{"login":"org"}})", via((Team*)nullptr)},
      {R"({"user":{"login":"c"},"permission":{"push":true}})",
       R"({"user":{"login":"c"},"permission":{"push":true}})", via((Collaborator*)nullptr)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.roundTrip(c.in), c.printed) << c.in;
}

}  // namespace
}  // namespace tarnhold

namespace tarnhold {
namespace {

TEST(Records, PlainFormsRoundTrip) {
  const testsupport::RecordCase cases[] = {
      testsupport::recordCase<Permission>(R"({"admin":true,"push":true,"pull":true})", "{}"),
  };
  for (const auto& c : cases) c.check(c);
}

}  // namespace
}  // namespace tarnhold
