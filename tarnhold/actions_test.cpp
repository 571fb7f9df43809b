// CI operations on the wire (workflows, runs, jobs, logs, dispatch, control, variables,
// artifacts, Pages, secrets and runners) and the CI records' JSON forms.
#include "tarnhold/actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <sstream>

#include "tarnhold/artifacts.hpp"
#include "tarnhold/pages.hpp"
#include "tarnhold/runners.hpp"
#include "tarnhold/secrets.hpp"
#include "tarnhold/wire_test.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using testsupport::recordCase;
using wiretest::OpCase;
using wiretest::outcome;
using wiretest::runCases;
using wiretest::Wire;

// Checks the CI calls against a local fake service, and the CI records against sample JSON. One
// large table drives most operations: each row makes a call and states the request that must
// arrive and the outcome that must come back. The other tests cover what a table row cannot show:
// options changed by a call, arguments refused before anything is sent, secrets kept out of debug
// text, and downloads streamed into a writer. Tests build their own service and client, so an
// answer set in one does not carry over into another.
TEST(CIRecords, PlainFormsRoundTrip) {
  // A row holds a filled sample and the form of the default record, {}. The samples use non-zero
  // values because zero values are dropped when encoding, so a key holding 0 could not show that
  // it survived. The artifact size of 5000000000 lies above 4294967295, the largest unsigned
  // 32-bit number, and so would expose a narrower field.
  const testsupport::RecordCase cases[] = {
      recordCase<ActionRun>(
          R"({"id":1,"index":2,"name":"n","title":"t","status":"s","event":"push","ref":"main",)"
          R"("commit_sha":"abc","started":"t1","stopped":"t2","actor":{"id":3,"login":"al"},)"
          R"("approved_by":4,"need_approval":true,"is_fork_pull_request":true})",
          "{}"),
      recordCase<ActionRunsResponse>(R"({"total_count":1,"workflow_runs":[{"id":1}]})", "{}"),
      recordCase<ActionRunJob>(
          R"({"id":1,"run_id":2,"run_index":3,"name":"n","status":"s","head_branch":"b",)"
          R"("head_sha":"h","runner_id":4,"runner_name":"r","workflow_name":"w","labels":["x"],)"
          R"("started_at":"t1","completed_at":"t2","steps":[{"name":"a"}],"failed_step":{"number":2}})",
          "{}"),
      recordCase<ActionRunJobStep>(
          R"({"name":"n","number":1,"status":"s","started_at":"t1","completed_at":"t2","index":2,)"
          R"("kind":"k","log_index":3,"log_length":4,"synthetic":true})",
          "{}"),
      recordCase<ActionRunJobsResponse>(R"({"total_count":1,"jobs":[{"id":1}]})", "{}"),
      recordCase<ActionArtifact>(
          R"({"id":1,"name":"n","size_in_bytes":5000000000,"url":"u","archive_download_url":"a",)"
          R"("expired":true,"created_at":"c","updated_at":"u","expires_at":"e",)"
          R"("workflow_run":{"id":2,"repository_id":3,"head_sha":"h"}})",
          "{}"),
      recordCase<ActionArtifactList>(R"({"total_count":1,"artifacts":[{"id":1}]})", "{}"),
      recordCase<ActionWorkflowRun>(R"({"id":2,"repository_id":3,"head_sha":"h"})", "{}"),
      recordCase<ActionLink>(R"({"id":1,"run_id":2,"name":"n","link":"l","description":"d"})", "{}"),
      recordCase<CreateActionRunLinkOption>(R"({"run_id":2,"name":"n","link":"l","description":"d"})",
                                            "{}"),
      recordCase<Workflow>(
          R"({"badge_url":"b","html_url":"h","name":"n","path":"p","state":"s","url":"u","workflow":"w"})",
          "{}"),
      recordCase<WorkflowsResponse>(R"({"total_count":1,"workflows":[{"name":"n"}]})", "{}"),
      recordCase<WorkflowDispatchInput>(
          R"({"name":"n","type":"choice","description":"d","default":"a","required":true,"options":["a","b"]})",
          "{}"),
      recordCase<WorkflowDispatchInputList>(R"({"inputs":[{"name":"n"}]})", "{}"),
      recordCase<ActionRunner>(
          R"({"id":1,"name":"n","status":"online","busy":true,"labels":[{"id":2,"name":"l","type":"custom"}]})",
          "{}"),
      recordCase<ActionRunnerLabel>(R"({"id":2,"name":"l","type":"custom"})", "{}"),
      recordCase<ActionRunners>(R"({"total_count":1,"runners":[{"id":1}]})", "{}"),
      recordCase<RegistrationToken>(R"({"token":"tok"})", "{}"),
      recordCase<Secret>(R"({"name":"S","created_at":"c"})", "{}"),
      recordCase<SecretList>(R"({"total_count":1,"secrets":[{"name":"S"}]})", "{}"),
      recordCase<Variable>(R"({"name":"V","value":"v","created_at":"c","updated_at":"u"})", "{}"),
      recordCase<VariableList>(R"({"total_count":1,"variables":[{"name":"V"}]})", "{}"),
      recordCase<CreateVariableOption>(R"({"name":"V","value":"v"})", "{}"),
      recordCase<PagesDeployment>(R"({"id":1,"page_url":"p","status_url":"s"})", "{}"),
      recordCase<PagesDeploymentStatus>(R"({"status":"succeed"})", "{}"),
      recordCase<CreatePagesDeploymentOption>(R"({"artifact_id":7})", "{}"),
  };
  // The rows share one type although the records differ, so the check stored in a row is what
  // knows the record; it is handed its own row to read the samples.
  for (const auto& c : cases) c.check(c);
}

// A value of the wrong JSON type must fail the call instead of leaving a default in the record.
TEST(CIRecords, TypeMismatchIsAnError) {
  // Four kinds of mismatch: text for a number, text for a boolean, an array for the whole record,
  // and text for a nested record.
  const std::string bodies[] = {R"({"id":"seven"})", R"({"need_approval":"yes"})", R"([1])",
                                R"({"actor":"al"})"};
  Wire wire;
  Client client = wire.client();
  for (const auto& body : bodies) {
    // Status 200 makes sure the failure comes from decoding and not from the HTTP status.
    wire.answer(200, body);
    auto r = GetWorkflowRun(client, "o", "r", 1);
    // Expects rather than asserts, so one body that wrongly decodes does not hide the others; the
    // body is printed to tell them apart.
    EXPECT_FALSE(r) << body;
    // The error may be read only when the call failed, and the check above does not stop the test.
    if (!r) {
      // The message must name the outer record even when the bad value sits in the nested actor.
      EXPECT_THAT(r.error().message(), ::testing::HasSubstr("ActionRun")) << body;
    }
  }
}

// The main table. To add an operation, add a row; the request is compared in full, so escaping and
// the order of query keys are part of what a row fixes.
TEST(CIOperations, RequestsAndAnswers) {
  Wire wire;
  // Used both as the answer and as the expected outcome. That works only because its keys stand in
  // the order of jsonFields and its values are not zero, since the outcome is the decoded record
  // encoded again.
  const std::string run = R"({"id":9,"index":3,"status":"done"})";
  const std::string runs = R"({"total_count":1,"workflow_runs":[{"id":9}]})";
  const std::string jobs = R"({"total_count":1,"jobs":[{"id":5,"steps":[{"name":"a"}]}]})";
  // Columns are the row's name, the call, the method, the target, the request body, the answer's
  // body and the expected outcome. A "not json" answer paired with an empty outcome proves that
  // the call does not decode the body. The secret row answers with an extra "value" key that must
  // be missing from the outcome, as the record has no such field.
  std::vector<OpCase> cases = {
      {"runs without options", [](const Client& c) { return outcome(ListRepositoryWorkflowRuns(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/actions/runs", "", runs, runs},
      {"runs with filters", [](const Client& c) {
         // Event stays unset and must not appear in the query, while page=1 and per_page=30 appear
         // without being set here.
         ListWorkflowRunsOptions o;
         o.Actor = "al";
         // The leading space is deliberate input: it must arrive as "+", which shows that filters
         // are escaped but not trimmed.
         o.Branch = " main";
         o.Status = "done";
         return outcome(ListRepositoryWorkflowRuns(c, "o", "r", &o));
       }, "GET", "/repos/o/r/actions/runs?actor=al&branch=+main&page=1&per_page=30&status=done", "", runs, runs},
      {"runs of a workflow", [](const Client& c) {
         ListWorkflowRunsOptions o;
         // A negative page is neither replaced by the default nor sent: the expected query is
         // event=push&per_page=5, without a page key. Only 0 turns into 1.
         o.Page = -1;
         o.PerPage = 5;
         o.Event = "push";
         // The slash in the workflow text must arrive as %2F, or the service would see one more
         // path level.
         return outcome(ListRepositoryWorkflowRunsByWorkflow(c, "o", "r", "ci/build.yml", &o));
       }, "GET", "/repos/o/r/actions/workflows/ci%2Fbuild.yml/runs?event=push&per_page=5", "", runs, runs},
      {"workflows", [](const Client& c) {
         // Page 2 with page size 0: the given page is kept and only the size takes its default,
         // giving page=2&per_page=30.
         ListOptions o{2, 0};
         return outcome(ListRepositoryWorkflows(c, "o", "r", &o));
       }, "GET", "/repos/o/r/actions/workflows?page=2&per_page=30", "",
       R"({"total_count":1,"workflows":[{"name":"CI","path":"ci.yml"}]})",
       R"({"total_count":1,"workflows":[{"name":"CI","path":"ci.yml"}]})"},
      {"workflow", [](const Client& c) { return outcome(GetRepositoryWorkflow(c, "o", "r", "ci/build.yml")); },
       "GET", "/repos/o/r/actions/workflows/ci%2Fbuild.yml", "", R"({"name":"CI"})", R"({"name":"CI"})"},
      {"run", [](const Client& c) { return outcome(GetWorkflowRun(c, "o w", "r", 9)); },
       "GET", "/repos/o%20w/r/actions/runs/9", "", run, run},
      {"run with a negative id", [](const Client& c) { return outcome(GetWorkflowRun(c, "o", "r", -1)); },
       "GET", "/repos/o/r/actions/runs/-1", "", run, run},
      {"run by index", [](const Client& c) { return outcome(GetWorkflowRunByIndex(c, "o", "r", 3)); },
       "GET", "/repos/o/r/actions/runs/index/3", "", run, run},
      {"jobs", [](const Client& c) { return outcome(ListWorkflowRunJobs(c, "o", "r", 9, nullptr)); },
       "GET", "/repos/o/r/actions/runs/9/jobs", "", jobs, jobs},
      {"jobs by index", [](const Client& c) {
         // A default record still sends page=1&per_page=30, whereas the row before passes null and
         // sends no query. The two are not the same request.
         ListOptions o;
         return outcome(ListWorkflowRunJobsByIndex(c, "o", "r", 3, &o));
       }, "GET", "/repos/o/r/actions/runs/index/3/jobs?page=1&per_page=30", "", jobs, jobs},
      {"job", [](const Client& c) { return outcome(GetWorkflowRunJob(c, "o", "r", 5)); },
       "GET", "/repos/o/r/actions/jobs/5", "", R"({"id":5,"failed_step":{"number":2}})",
       R"({"id":5,"failed_step":{"number":2}})"},
      {"run link", [](const Client& c) { return outcome(CreateActionRunLink(c, "o", "r", 9, "docs", "https://x", "")); },
       "POST", "/repos/o/r/actions/links", R"({"run_id":9,"name":"docs","link":"https://x"})",
       R"({"id":1,"run_id":9,"name":"docs","link":"https://x"})",
       R"({"id":1,"run_id":9,"name":"docs","link":"https://x"})"},
      {"run link without a run", [](const Client& c) { return outcome(CreateActionRunLink(c, "o", "r", 0, "", "", "")); },
       "POST", "/repos/o/r/actions/links", "{}", "{}", "{}"},
      {"dispatch parameters", [](const Client& c) {
         // Sets both references to show that neither takes precedence: both keys are sent.
         WorkflowDispatchOptions o{"main", "v1"};
         return outcome(GetWorkflowDispatchParameters(c, "o", "r", "ci.yml", &o));
       }, "GET", "/repos/o/r/actions/workflows/ci.yml/dispatches?branch=main&tag=v1", "",
       R"({"inputs":[{"name":"env","required":true}]})", R"({"inputs":[{"name":"env","required":true}]})"},
      {"dispatch parameters without a reference", [](const Client& c) {
         // The record is present but empty, and the target must end at "dispatches" without a
         // question mark.
         WorkflowDispatchOptions o;
         return outcome(GetWorkflowDispatchParameters(c, "o", "r", "ci.yml", &o));
       }, "GET", "/repos/o/r/actions/workflows/ci.yml/dispatches", "", "{}", "{}"},
      {"dispatch with sorted inputs", [](const Client& c) {
         // Given in the order z, a, m and expected as a, m, z. The entry m keeps its empty text in
         // the body, unlike an empty member of a record, which is dropped. The quote inside the
         // value must be escaped.
         platform::json::Map<std::string> in = std::map<std::string, std::string>{{"z", "1"}, {"a", "x\"y"}, {"m", ""}};
         // The empty tag must vanish from the query, leaving branch=main alone.
         WorkflowDispatchOptions o{"main", ""};
         return outcome(TriggerWorkflowDispatch(c, "o", "r", "ci.yml", in, &o));
       }, "POST", "/repos/o/r/actions/workflows/ci.yml/dispatches?branch=main",
       R"({"a":"x\"y","m":"","z":"1"})", "not json", ""},
      {"dispatch without inputs", [](const Client& c) {
         WorkflowDispatchOptions o{"main", "stable"};
         // Absent inputs are passed as std::nullopt, and the body must still be the object {} and
         // not empty.
         return outcome(TriggerWorkflowDispatch(c, "o", "r", "ci.yml", std::nullopt, &o));
       }, "POST", "/repos/o/r/actions/workflows/ci.yml/dispatches?branch=main&tag=stable", "{}", "", ""},
      {"cancel", [](const Client& c) { return outcome(CancelWorkflowRun(c, "o", "r", 9)); },
       "POST", "/repos/o/r/actions/runs/9/cancel", "", "not json", ""},
      {"rerun", [](const Client& c) { return outcome(RerunWorkflowRun(c, "o", "r", 9)); },
       "POST", "/repos/o/r/actions/runs/9/rerun", "", "", ""},
      {"rerun a job", [](const Client& c) { return outcome(RerunWorkflowJob(c, "o", "r", 5)); },
       "POST", "/repos/o/r/actions/jobs/5/rerun", "", "", ""},
      {"variables", [](const Client& c) { return outcome(ListRepositoryVariables(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/actions/variables", "", R"({"total_count":1,"variables":[{"name":"V","value":"v"}]})",
       R"({"total_count":1,"variables":[{"name":"V","value":"v"}]})"},
      {"create variable", [](const Client& c) { return outcome(CreateRepositoryVariable(c, "o", "r", "V", "v")); },
       "POST", "/repos/o/r/actions/variables", R"({"name":"V","value":"v"})", "not json", ""},
      {"variable", [](const Client& c) { return outcome(GetRepositoryVariable(c, "o", "r", "A/B")); },
       "GET", "/repos/o/r/actions/variables/A%2FB", "", R"({"name":"A/B"})", R"({"name":"A/B"})"},
      {"delete variable", [](const Client& c) { return outcome(DeleteRepositoryVariable(c, "o", "r", "V")); },
       "DELETE", "/repos/o/r/actions/variables/V", "", "", ""},
      {"organisation variables", [](const Client& c) {
         // The mirror of the workflows row: page 0 becomes 1 and the given size of 100 is kept.
         ListOptions o{0, 100};
         return outcome(ListOrganizationVariables(c, "a/b", &o));
       }, "GET", "/orgs/a%2Fb/actions/variables?page=1&per_page=100", "", "{}", "{}"},
      {"create organisation variable", [](const Client& c) { return outcome(CreateOrganizationVariable(c, "acme", "", "")); },
       "POST", "/orgs/acme/actions/variables", "{}", "", ""},
      {"organisation variable", [](const Client& c) { return outcome(GetOrganizationVariable(c, "acme", "V")); },
       "GET", "/orgs/acme/actions/variables/V", "", R"({"name":"V"})", R"({"name":"V"})"},
      {"delete organisation variable", [](const Client& c) { return outcome(DeleteOrganizationVariable(c, "acme", "V")); },
       "DELETE", "/orgs/acme/actions/variables/V", "", "", ""},
      {"artifacts", [](const Client& c) {
         // Extends the paging keys with a name filter, which sorts ahead of them:
         // name=logs&page=1&per_page=30.
         ListRepositoryArtifactsOptions o;
         o.Name = "logs";
         return outcome(ListRepositoryArtifacts(c, "o", "r", &o));
       }, "GET", "/repos/o/r/actions/artifacts?name=logs&page=1&per_page=30", "",
       R"({"total_count":1,"artifacts":[{"id":4,"name":"logs"}]})",
       R"({"total_count":1,"artifacts":[{"id":4,"name":"logs"}]})"},
      {"artifact", [](const Client& c) { return outcome(GetRepositoryArtifact(c, "o", "r", "a b/c")); },
       "GET", "/repos/o/r/actions/artifacts/a%20b%2Fc", "", R"({"id":4})", R"({"id":4})"},
      {"delete artifact", [](const Client& c) { return outcome(DeleteRepositoryArtifact(c, "o", "r", "4")); },
       "DELETE", "/repos/o/r/actions/artifacts/4", "", "", ""},
      {"pages deployment", [](const Client& c) { return outcome(CreatePagesDeployment(c, "o", "r", 7)); },
       "POST", "/repos/o/r/pages/deployments", R"({"artifact_id":7})", R"({"id":1,"page_url":"p"})",
       R"({"id":1,"page_url":"p"})"},
      {"pages deployment without an artifact", [](const Client& c) { return outcome(CreatePagesDeployment(c, "o", "r", 0)); },
       "POST", "/repos/o/r/pages/deployments", "{}", R"({"id":2})", R"({"id":2})"},
      {"pages status", [](const Client& c) { return outcome(GetPagesDeploymentStatus(c, "o", "r", "15")); },
       "GET", "/repos/o/r/pages/deployments/15", "", R"({"status":"succeed"})", R"({"status":"succeed"})"},
      {"secrets", [](const Client& c) { return outcome(ListRepositorySecrets(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/actions/secrets", "", R"({"total_count":1,"secrets":[{"name":"S"}]})",
       R"({"total_count":1,"secrets":[{"name":"S"}]})"},
      {"secret", [](const Client& c) { return outcome(GetRepositorySecret(c, "o", "r", "S")); },
       "GET", "/repos/o/r/actions/secrets/S", "", R"({"name":"S","value":"leak"})", R"({"name":"S"})"},
      {"put secret", [](const Client& c) {
         // The value contains "+", "/" and "=", which must arrive as %2B, %2F and %3D. A bare "+"
         // in a query is commonly read as a space, which would corrupt the stored value.
         CreateOrUpdateSecretOptions o{"c2VjcmV0+/="};
         return outcome(CreateOrUpdateRepositorySecret(c, "o", "r", "S", &o));
       }, "PUT", "/repos/o/r/actions/secrets/S?encrypted_value=c2VjcmV0%2B%2F%3D", "", R"({"name":"S"})", R"({"name":"S"})"},
      {"put secret without a value", [](const Client& c) {
         // An empty value leaves the key out altogether, so this row and the next, which passes
         // null options, expect the same target.
         CreateOrUpdateSecretOptions o;
         return outcome(CreateOrUpdateRepositorySecret(c, "o", "r", "S", &o));
       }, "PUT", "/repos/o/r/actions/secrets/S", "", R"({"name":"S"})", R"({"name":"S"})"},
      {"put secret without options", [](const Client& c) { return outcome(CreateOrUpdateRepositorySecret(c, "o", "r", "S", nullptr)); },
       "PUT", "/repos/o/r/actions/secrets/S", "", R"({"name":"S"})", R"({"name":"S"})"},
      {"delete secret", [](const Client& c) { return outcome(DeleteRepositorySecret(c, "o", "r", "S")); },
       "DELETE", "/repos/o/r/actions/secrets/S", "", "", ""},
      {"organisation secrets", [](const Client& c) {
         // The organisation list follows the same paging defaults as the repository lists.
         ListOptions o;
         return outcome(ListOrganizationSecrets(c, "acme", &o));
       }, "GET", "/orgs/acme/actions/secrets?page=1&per_page=30", "", "{}", "{}"},
      {"organisation secret", [](const Client& c) { return outcome(GetOrganizationSecret(c, "acme", "S")); },
       "GET", "/orgs/acme/actions/secrets/S", "", R"({"name":"S"})", R"({"name":"S"})"},
      {"put organisation secret", [](const Client& c) {
         // The value travels in the query here too, and the request body is expected to be empty.
         CreateOrUpdateSecretOptions o{"x"};
         return outcome(CreateOrUpdateOrganizationSecret(c, "acme", "S", &o));
       }, "PUT", "/orgs/acme/actions/secrets/S?encrypted_value=x", "", R"({"name":"S"})", R"({"name":"S"})"},
      {"delete organisation secret", [](const Client& c) { return outcome(DeleteOrganizationSecret(c, "acme", "S")); },
       "DELETE", "/orgs/acme/actions/secrets/S", "", "", ""},
      {"runners", [](const Client& c) { return outcome(ListRepositoryRunners(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/actions/runners", "", R"({"total_count":1,"runners":[{"id":1,"busy":true}]})",
       R"({"total_count":1,"runners":[{"id":1,"busy":true}]})"},
      {"runner 0 is not tested", [](const Client& c) { return outcome(GetRepositoryRunner(c, "o", "r", 0)); },
       "GET", "/repos/o/r/actions/runners/0", "", R"({"id":0})", "{}"},
      {"delete runner", [](const Client& c) { return outcome(DeleteRepositoryRunner(c, "o", "r", 3)); },
       "DELETE", "/repos/o/r/actions/runners/3", "", "", ""},
      {"registration token", [](const Client& c) { return outcome(CreateRepositoryRunnerRegistrationToken(c, "o", "r")); },
       "POST", "/repos/o/r/actions/runners/registration-token", "", R"({"token":"T"})", R"({"token":"T"})"},
      {"organisation runners", [](const Client& c) {
         // With both numbers set, nothing is replaced and the query repeats them as given.
         ListOptions o{3, 10};
         return outcome(ListOrganizationRunners(c, "acme", &o));
       }, "GET", "/orgs/acme/actions/runners?page=3&per_page=10", "", "{}", "{}"},
      {"organisation runner", [](const Client& c) { return outcome(GetOrganizationRunner(c, "acme", 2)); },
       "GET", "/orgs/acme/actions/runners/2", "", R"({"id":2})", R"({"id":2})"},
      {"delete organisation runner", [](const Client& c) { return outcome(DeleteOrganizationRunner(c, "acme", 2)); },
       "DELETE", "/orgs/acme/actions/runners/2", "", "", ""},
      {"organisation registration token", [](const Client& c) { return outcome(CreateOrganizationRunnerRegistrationToken(c, "acme")); },
       "POST", "/orgs/acme/actions/runners/registration-token", "", R"({"token":"T"})", R"({"token":"T"})"},
  };
  // Plays the rows against the one service built above, so they share its state and run in the
  // order listed.
  runCases(wire, cases);
}

// The options are taken by pointer and changed in place; this pins which numbers change and which
// do not.
TEST(CIOperations, PagingDefaultsAreWrittenBack) {
  Wire wire;
  Client client = wire.client();
  ListWorkflowRunsOptions runs;
  // Asserted, because the fields below mean something only if the call went through.
  ASSERT_TRUE(ListRepositoryWorkflowRuns(client, "o", "r", &runs));
  // Both numbers started at 0. After the call the caller can read the page actually asked for and
  // go on from it.
  EXPECT_EQ(runs.Page, 1);
  EXPECT_EQ(runs.PerPage, 30);
  ListRepositoryArtifactsOptions artifacts;
  // A negative page is left as it was, so the record still holds -2 afterwards although that page
  // is not sent.
  artifacts.Page = -2;
  ASSERT_TRUE(ListRepositoryArtifacts(client, "o", "r", &artifacts));
  EXPECT_EQ(artifacts.Page, -2);
  // The size is defaulted on its own, even though the page beside it was not touched.
  EXPECT_EQ(artifacts.PerPage, 30);
}

// Errors in the arguments must be found before a request leaves. Where a row has two faults, the
// expected text also fixes which check comes first.
TEST(CIOperations, ArgumentErrorsSendNothing) {
  Wire wire;
  Client client = wire.client();
  std::ostringstream sink;
  // outcome() turns a failure into "error: " followed by the message, so the rows compare the
  // whole text. Changing a message in the library means changing it here.
  const std::string empty = "error: tarnhold: path segment must not be empty";
  const std::string nilWriter = "error: tarnhold: writer must not be nil";
  // Must match the text in controlWorkflow, which the three run and job controls share.
  const std::string badID = "error: tarnhold: workflow run or job ID must be positive";
  struct Case {
    const char* name;
    // Returns the rendered outcome and not a Result, so calls with different reply types fit into
    // one table.
    std::function<std::string()> run;
    std::string error;
  };
  // The log and zip rows without a writer also pass an empty owner, yet expect the writer's error:
  // the writer is tested first. In the same way job id 0 with an empty owner must report the id.
  // The last row uses the valid id 1, so the check passes on to the empty repository.
  std::vector<Case> cases = {
      {"empty owner", [&] { return outcome(ListRepositoryWorkflowRuns(client, "", "r", nullptr)); }, empty},
      {"empty repo", [&] { return outcome(GetWorkflowRun(client, "o", "", 1)); }, empty},
      {"empty workflow", [&] { return outcome(GetRepositoryWorkflow(client, "o", "r", "")); }, empty},
      {"empty dispatch workflow", [&] { return outcome(TriggerWorkflowDispatch(client, "o", "r", "", std::nullopt, nullptr)); }, empty},
      {"empty variable", [&] { return outcome(DeleteRepositoryVariable(client, "o", "r", "")); }, empty},
      {"empty organisation", [&] { return outcome(ListOrganizationVariables(client, "", nullptr)); }, empty},
      {"empty artifact", [&] { return outcome(GetRepositoryArtifact(client, "o", "r", "")); }, empty},
      {"empty deployment", [&] { return outcome(GetPagesDeploymentStatus(client, "o", "r", "")); }, empty},
      {"empty secret", [&] { return outcome(CreateOrUpdateOrganizationSecret(client, "acme", "", nullptr)); }, empty},
      {"log without a writer before the owner", [&] { return outcome(DownloadWorkflowRunJobLogs(client, "", "r", 1, nullptr)); }, nilWriter},
      {"zip without a writer", [&] { return outcome(DownloadRepositoryArtifactZip(client, "", "r", "", nullptr)); }, nilWriter},
      {"raw zip without a writer", [&] { return outcome(DownloadRepositoryArtifactZipRaw(client, "o", "r", "1", nullptr)); }, nilWriter},
      {"log with an empty owner", [&] { return outcome(DownloadWorkflowRunJobLogs(client, "", "r", 1, &sink)); }, empty},
      {"job id 0 before the owner", [&] { return outcome(RerunWorkflowJob(client, "", "r", 0)); }, badID},
      {"negative run id", [&] { return outcome(CancelWorkflowRun(client, "o", "r", -3)); }, badID},
      {"run id 0", [&] { return outcome(RerunWorkflowRun(client, "o", "r", 0)); }, badID},
      {"control with an empty repo", [&] { return outcome(CancelWorkflowRun(client, "o", "", 1)); }, empty},
  };
  // Runs a row's call and names the row on failure; the other rows still run.
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.error) << c.name;
  // Checked once for the whole table: if a single row had reached the service, its request would
  // be recorded here.
  EXPECT_TRUE(wire.seen().empty());
  // Only the row with an empty owner passes this writer, and a refused download must not write to
  // it.
  EXPECT_EQ(sink.str(), "");
}

// The value of a secret travels in the query, so a debug line that prints the target would reveal
// it unless masked.
TEST(CIOperations, SecretValueRedactedInDebugLine) {
  Wire wire;
  // Declared before the client and therefore destroyed after it, as the client writes into this
  // stream.
  std::ostringstream debug;
  Client client = wire.client(&debug);
  CreateOrUpdateSecretOptions value{"c2VjcmV0"};
  // Both the repository and the organisation call are tried, since they send the value to
  // different paths.
  ASSERT_TRUE(CreateOrUpdateRepositorySecret(client, "o", "r", "S", &value));
  ASSERT_TRUE(CreateOrUpdateOrganizationSecret(client, "acme", "S", &value));
  // Compares the whole stream, so it also fails if another line is written. The key stays visible
  // and only its value is replaced.
  EXPECT_EQ(debug.str(), "PUT " + wire.url() + "/repos/o/r/actions/secrets/S?encrypted_value=<redacted>\n" +
                             "PUT " + wire.url() + "/orgs/acme/actions/secrets/S?encrypted_value=<redacted>\n");
  // The service must still receive the real value: masking applies to the debug text and not to
  // the request.
  EXPECT_EQ(wire.seen().at(0).target, "/repos/o/r/actions/secrets/S?encrypted_value=c2VjcmV0");

  // A refused write names the secret but never its value.
  wire.answer(422, R"({"message":"bad value"})");
  // Status 422 turns the same write into a failure, to look at the error text as a second place
  // where the value could appear.
  auto refused = CreateOrUpdateRepositorySecret(client, "o", "r", "S", &value);
  ASSERT_FALSE(refused);
  // Looks for the raw value anywhere in the message, so an error that quoted the full target would
  // fail.
  EXPECT_THAT(refused.error().message(), ::testing::Not(::testing::HasSubstr("c2VjcmV0")));
}

// Answers a download with `size` bytes of a repeating pattern, in chunks.
TEST(CIOperations, DownloadsStreamIntoTheWriter) {
  // That is 3145745 bytes: 48 blocks of 64 KiB and 17 bytes more. The odd tail makes the last
  // block a short one, so code that handled only full blocks would lose it.
  constexpr size_t kSize = 3 * 1024 * 1024 + 17;
  // Gives the byte expected at a position; for i = 10 it is (1310 + 1) & 0xff = 31. The i / 7 part
  // matters: i * 131 alone repeats after 256 bytes, so blocks of 64 KiB would look alike. With it
  // position 0 gives 0 and position 65536 gives 146 before the cast, and a lost or swapped block
  // shows.
  auto byteAt = [](size_t i) { return static_cast<char>((i * 131 + i / 7) & 0xff); };
  // Comes after byteAt, which its handler captures by reference, so the pattern outlives the
  // service that uses it.
  testsupport::FakeService server;
  // Answers whatever is requested, so this test says nothing about the paths; those are fixed by
  // the tables above.
  server.fallback([&](const testsupport::Seen& req) -> testsupport::Answer {
    // Tells the two behaviours apart by path alone: an owner named "missing" yields /missing/ in
    // the target and gets a 404 with a JSON message.
    if (req.path.find("/missing/") != std::string::npos) return {404, R"({"message":"artifact not found"})"};
    return {.provide = [&](httplib::Response& res) {
      // httplib calls the inner function again with a growing offset until the full size is sent,
      // so the body is never held in one piece on the service's side.
      res.set_content_provider(kSize, "application/zip", [&](size_t offset, size_t length, httplib::DataSink& sink) {
        // Takes at most 64 KiB and never more than is asked for, which is what makes the final
        // piece 17 bytes long.
        std::string chunk(std::min<size_t>(length, 64 * 1024), '\0');
        // Uses the position in the whole body, not in the block, so the pattern runs on across
        // block borders.
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = byteAt(offset + i);
        sink.write(chunk.data(), chunk.size());
        // Returning true tells httplib to continue; false would cut the transfer short.
        return true;
      });
    }};
  });
  // Built directly with the base URL as its only option. value() is taken without a check because
  // the test cannot go on without a client.
  Client client = NewClient({WithBaseURL(server.url())}).value();

  struct Case {
    const char* name;
    // The three downloads share this shape once the other arguments are bound, so one loop can
    // judge them alike.
    std::function<platform::Result<Response>(std::ostream*)> run;
  };
  std::vector<Case> cases = {
      {"job log", [&](std::ostream* w) { return DownloadWorkflowRunJobLogs(client, "o", "r", 5, w); }},
      {"zip", [&](std::ostream* w) { return DownloadRepositoryArtifactZip(client, "o", "r", "4", w); }},
      {"raw zip", [&](std::ostream* w) { return DownloadRepositoryArtifactZipRaw(client, "o", "r", "4", w); }},
  };
  for (const auto& c : cases) {
    // Adds the row's name to failures below, which would otherwise look the same for the three
    // downloads.
    SCOPED_TRACE(c.name);
    // A new stream for each download, so the size check cannot count bytes left from the one
    // before.
    std::ostringstream out;
    auto r = c.run(&out);
    ASSERT_OK(r);
    const std::string got = out.str();
    // Asserted and not just expected: the loop below indexes up to kSize and would read past the
    // end of a shorter text.
    ASSERT_EQ(got.size(), kSize);
    // kSize serves as the mark for no mismatch, being one past the last valid index.
    size_t firstBad = kSize;
    // Stops at the first wrong byte. A failure then prints one position, where comparing two texts
    // of 3 MB would print both.
    for (size_t i = 0; i < kSize && firstBad == kSize; ++i) {
      if (got[i] != byteAt(i)) firstBad = i;
    }
    EXPECT_EQ(firstBad, kSize);
  }

  std::ostringstream out;
  // The owner "missing" selects the 404 branch of the service, while the writer is a working one.
  auto missing = DownloadRepositoryArtifactZip(client, "missing", "r", "4", &out);
  ASSERT_FALSE(missing);
  // The JSON of the error must not end up in the caller's file; the writer stays untouched.
  EXPECT_EQ(out.str(), "");
  // The status survives as a property of the error, so callers can test for it without reading the
  // text.
  EXPECT_TRUE(IsNotFound(missing.error()));
  // The text comes from the "message" key of the answer, so the error body is read even though it
  // is kept from the writer.
  EXPECT_THAT(missing.error().message(), ::testing::HasSubstr("artifact not found"));

  // A writer that fails turns the download into an error.
  std::ostringstream broken;
  // With badbit set, writes to a standard stream do nothing and throw nothing by default, so the
  // failure shows only in the stream's state.
  broken.setstate(std::ios::badbit);
  // The same path succeeded in the loop above, so the writer is the only reason left for this
  // failure. Without the error a caller would take an empty log for a complete one.
  EXPECT_FALSE(DownloadWorkflowRunJobLogs(client, "o", "r", 5, &broken));
}

}  // namespace
}  // namespace tarnhold
