// Webhooks: the explicit-active form of the create body, the records, and the operations
// of the three scopes on the wire.
#include "tarnhold/hooks.hpp"

#include <gtest/gtest.h>

#include "tarnhold/wire_test.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using testsupport::recordCase;
using wiretest::OpCase;
using wiretest::outcome;
using wiretest::runCases;
using wiretest::Wire;

// CreateWebhookOption has no case here because its encoder does not mirror its decoder: a decoded
// {"active":false} would not be written back. The next test covers its rule.
TEST(WebhookRecords, PlainFormsRoundTrip) {
  // The first text of a case is a full sample, the second what an empty record writes. Webhook's
  // second text is not {} because is_inherited is written even when false.
  const testsupport::RecordCase cases[] = {
      recordCase<Webhook>(
          R"({"scope":"repo","is_inherited":true,"id":1,"type":"tarnhold","events":["push"],"active":true,)"
          R"("config":{"url":"u"},"last_response_status":"200","created_at":"c","updated_at":"u"})",
          R"({"is_inherited":false})"),
      recordCase<WebhookConfig>(
          R"({"url":"u","content_type":"json","http_method":"post","authorization_header":"a","branch_filter":"*"})",
          "{}"),
      recordCase<UpdateWebhookOption>(
          R"({"active":false,"events":["push"],"add_events":["a"],"remove_events":["b"],"config":{"url":"u"}})",
          "{}"),
  };
  // RecordCase is one plain type for all records, so a single array can hold them; the case is
  // handed to its own check explicitly.
  for (const auto& c : cases) c.check(c);
}

// Sets `active` both ways, through the field and through WithActive, and compares whole strings,
// so the position of the key is tested along with its value.
TEST(WebhookRecords, CreateBodyActiveRule) {
  CreateWebhookOption oneEvent;
  oneEvent.Events = {{"push"}};
  CreateWebhookOption withConfig;
  // Fills URL by position and leaves the other members empty, which is why only url appears inside
  // the expected config.
  withConfig.Config = WebhookConfig{"https://x"};
  // Goes through the public field alone, so activeSet stays false and `active` is expected ahead
  // of `events`.
  CreateWebhookOption activeField;
  activeField.Active = true;
  activeField.Events = {{"push"}};
  // Left at its defaults: it encodes as {} by itself and as {"active":false} after
  // WithActive(false), the pair that shows what the flag adds.
  CreateWebhookOption inactiveField;
  struct Case {
    const char* name;
    CreateWebhookOption option;
    std::string json;
  };
  const Case cases[] = {
      {"field by field, inactive", inactiveField, "{}"},
      {"field by field, active comes first", activeField, R"({"active":true,"events":["push"]})"},
      {"WithActive(false) writes false last", oneEvent.WithActive(false), R"({"events":["push"],"active":false})"},
      {"WithActive(true) after the config", withConfig.WithActive(true), R"({"config":{"url":"https://x"},"active":true})"},
      {"WithActive(false) alone", inactiveField.WithActive(false), R"({"active":false})"},
      {"WithActive overrides the field", activeField.WithActive(false), R"({"events":["push"],"active":false})"},
  };
  for (const auto& c : cases) {
    // The method and the free function are both checked, since callers may use either and the
    // request body must follow the same rule.
    EXPECT_EQ(c.option.MarshalJSON().value(), c.json) << c.name;
    EXPECT_EQ(platform::json::marshal(c.option, false).value(), c.json) << c.name;
  }
  // WithActive leaves the record it was called on alone.
  EXPECT_EQ(oneEvent.MarshalJSON().value(), R"({"events":["push"]})");
}

// Runs the operations of the three scopes against a fake wire, each with the request it must send,
// the answer it gets and the outcome it must report.
TEST(WebhookOperations, RequestsAndAnswers) {
  Wire wire;
  const std::string hook = R"({"id":7,"active":true})";
  // The hook as it looks once decoded and printed again. The added "is_inherited":false shows that
  // the outcome comes from the decoded record and is not the answer's text passed through.
  const std::string shown = R"({"is_inherited":false,"id":7,"active":true})";
  CreateWebhookOption create;
  create.Events = {{"push"}};
  create.Config = WebhookConfig{"https://x", "json"};
  // Assigned back because WithActive returns a copy. Events and config set before it are kept, and
  // false must then appear last in createBody.
  create = create.WithActive(false);
  const std::string createBody = R"({"events":["push"],"config":{"url":"https://x","content_type":"json"},"active":false})";
  UpdateWebhookOption update;
  // Assigning false gives the optional a value, so the key is sent; an optional without a value
  // would leave it out.
  update.Active = false;
  update.AddEvents = {{"issues"}};
  const std::string updateBody = R"({"active":false,"add_events":["issues"]})";
  // After the name and the call, a case lists the method, the target, the body expected to be
  // sent, the answer to give and the expected outcome. The lambdas capture create and update by
  // reference, so both must stay alive until runCases returns.
  std::vector<OpCase> cases = {
      {"repository hooks", [](const Client& c) { return outcome(ListRepositoryWebhooks(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/hooks", "", "[" + hook + "]", "[" + shown + "]"},
      {"create repository hook", [&](const Client& c) { return outcome(CreateRepositoryWebhook(c, "o", "r", create)); },
       "POST", "/repos/o/r/hooks", createBody, hook, shown},
      {"repository hook", [](const Client& c) { return outcome(GetRepositoryWebhook(c, "o", "r", 7)); },
       "GET", "/repos/o/r/hooks/7", "", hook, shown},
      {"update repository hook", [&](const Client& c) { return outcome(UpdateRepositoryWebhook(c, "o", "r", 7, update)); },
       "PATCH", "/repos/o/r/hooks/7", updateBody, hook, shown},
      {"empty update", [](const Client& c) { return outcome(UpdateRepositoryWebhook(c, "o", "r", 7, {})); },
       "PATCH", "/repos/o/r/hooks/7", "{}", hook, shown},
      {"delete repository hook", [](const Client& c) { return outcome(DeleteRepositoryWebhook(c, "o", "r", 7)); },
       "DELETE", "/repos/o/r/hooks/7", "", "", ""},
      {"user hooks", [](const Client& c) {
         // Default options do produce a query, page=1&per_page=30, unlike the null pointer passed
         // by the other list cases. The local may be passed by address because the outcome is
         // complete before the lambda returns.
         ListOptions o;
         return outcome(ListUserWebhooks(c, &o));
       }, "GET", "/user/hooks?page=1&per_page=30", "", "[]", "[]"},
      {"create user hook", [&](const Client& c) { return outcome(CreateUserWebhook(c, create)); },
       "POST", "/user/hooks", createBody, hook, shown},
      {"user hook 0 is not tested", [](const Client& c) { return outcome(GetUserWebhook(c, 0)); },
       "GET", "/user/hooks/0", "", hook, shown},
      {"update user hook", [&](const Client& c) { return outcome(UpdateUserWebhook(c, 7, update)); },
       "PATCH", "/user/hooks/7", updateBody, hook, shown},
      {"delete user hook", [](const Client& c) { return outcome(DeleteUserWebhook(c, 7)); },
       "DELETE", "/user/hooks/7", "", "", ""},
      {"organisation hooks", [](const Client& c) { return outcome(ListOrganizationWebhooks(c, "a/b", nullptr)); },
       "GET", "/orgs/a%2Fb/hooks", "", "[" + hook + "]", "[" + shown + "]"},
      {"create organisation hook", [&](const Client& c) { return outcome(CreateOrganizationWebhook(c, "acme", create)); },
       "POST", "/orgs/acme/hooks", createBody, hook, shown},
      {"organisation hook", [](const Client& c) { return outcome(GetOrganizationWebhook(c, "acme", 7)); },
       "GET", "/orgs/acme/hooks/7", "", hook, shown},
      {"update organisation hook", [&](const Client& c) { return outcome(UpdateOrganizationWebhook(c, "acme", 7, update)); },
       "PATCH", "/orgs/acme/hooks/7", updateBody, hook, shown},
      {"delete organisation hook", [](const Client& c) { return outcome(DeleteOrganizationWebhook(c, "acme", 7)); },
       "DELETE", "/orgs/acme/hooks/7", "", "", ""},
  };
  runCases(wire, cases);
}

// Covers failures on both sides of the wire: a path refused before sending, then an answer that
// cannot be decoded.
TEST(WebhookOperations, EmptySegmentsSendNothing) {
  Wire wire;
  Client client = wire.client();
  const std::string empty = "error: tarnhold: path segment must not be empty";
  EXPECT_EQ(outcome(ListRepositoryWebhooks(client, "", "r", nullptr)), empty);
  // The owner is valid here, so the error must come from the check of the repository name.
  EXPECT_EQ(outcome(CreateRepositoryWebhook(client, "o", "", {})), empty);
  EXPECT_EQ(outcome(DeleteOrganizationWebhook(client, "", 1)), empty);
  // Has to come before the next call, which does reach the wire and would fill the list of
  // requests.
  EXPECT_TRUE(wire.seen().empty());
  // The status is 200, but is_inherited holds a string where the record has a bool, so the call
  // must fail in decoding.
  wire.answer(200, R"({"is_inherited":"no"})");
  EXPECT_FALSE(GetUserWebhook(client, 1));
}

}  // namespace
}  // namespace tarnhold
