// The fixture of command tests that run `tarn` through the real entry, in-process: the
// program's own tree against a FakeService whose routes are below the API root, in a fresh
// home, with the token in TARNHOLD_TOKEN and no other TARNHOLD_ variable.
#pragma once

#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/tarn/entry.hpp"
#include "internal/app/app.hpp"
#include "testsupport/destructive_check.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/test_home.hpp"

namespace testsupport {

// A fixture that replaces a default the program's factory copies (the repository detector)
// does so before it calls AppTest::SetUp, which builds the program. A run whose command sends
// anything but GET fails the test unless the destructive table lists it.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    newApp();
  }

  // The program's tree and factory, built again (a tree keeps what its last run parsed).
  void newApp() {
    app_ = tarn::app::New();
    app_.root->out = &out_;
    writes_.watch(*app_.root);
  }

  // "METHOD /path" (below the API root) -> the answer.
  void reply(const std::string& route, Answer answer) { service_.answer(route, std::move(answer)); }
  void reply(const std::string& route, std::string body) { reply(route, Answer{200, std::move(body)}); }

  // Runs `tarn <words>`: the exit status; standard output in out_, standard error in err_.
  int run(std::vector<std::string> words) {
    words.insert(words.begin(), "tarn");
    out_.str("");
    err_.str("");
    service_.forgetRequests();
    writes_.start(service_);
    const int status = tarn::entry::runApplication(app_, words, &err_);
    writes_.check(service_);
    return status;
  }

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  std::vector<Seen> seen() const { return service_.requests(); }
  std::vector<std::string> lines() const {
    std::vector<std::string> all;
    for (const auto& s : seen()) all.push_back(s.line());
    return all;
  }
  // The only request of the run.
  Seen only() const {
    auto all = seen();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Seen{} : all[0];
  }

  TempHome home_;
  NoTarnholdEnv env_;
  FakeService service_{FakeService::Paths::BelowAPIRoot};
  FakeServer* server_ = &service_.server();
  std::ostringstream out_, err_;
  tarn::app::Application app_;
  DestructiveCheck writes_;
};

}  // namespace testsupport
