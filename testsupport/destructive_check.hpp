// Ties the destructive table (internal/capabilities) to what commands send: a command test
// fails when the command it ran sent anything but GET and the table does not list the
// command, so that `meta capabilities` cannot report a command that writes as harmless.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "internal/capabilities/capabilities.hpp"
#include "platform/cli/command.hpp"
#include "testsupport/fake_service.hpp"

namespace testsupport {

// Commands that send requests other than GET although the table leaves them out.
inline constexpr std::string_view kWritesNotListedDestructive[] = {
    "email add",          // left out of the table by name, beside "favorite add"
    "api",                // the raw request: the caller chooses its method
    "issue bulk values",  // a read that the service takes as POST
};

class DestructiveCheck {
 public:
  // Notes the command that each run of `root` selects, through the root's before-hook (which
  // runs before every action, the test's own hook included).
  void watch(platform::cli::Command& root) {
    root.before = [command = command_, inner = std::move(root.before)](platform::cli::Command& selected) {
      const std::string path = selected.fullName();
      const size_t blank = path.find(' ');
      *command = blank == std::string::npos ? std::string() : path.substr(blank + 1);
      return inner ? inner(selected) : platform::Result<>();
    };
  }

  // Before a run: what the service has received so far is not the run's.
  void start(const FakeService& service) {
    command_->clear();
    seenBefore_ = service.requests().size();
  }

  // After a run: fails the test, naming the command, when the run sent a request that is not
  // a GET and its command is neither listed as destructive nor one of the exceptions above.
  void check(const FakeService& service) const {
    const std::vector<Seen> seen = service.requests();
    for (size_t i = seenBefore_; i < seen.size(); ++i) {
      const Seen& s = seen[i];
      if (s.method == "GET" || listed(*command_)) continue;
      ADD_FAILURE() << "\"" << *command_ << "\" sent " << s.method << " " << s.path
                    << ", but the destructive table (internal/capabilities) does not list it";
      return;
    }
  }

 private:
  static bool listed(std::string_view command) {
    return tarn::capabilities::Destructive(command) ||
           std::ranges::find(kWritesNotListedDestructive, command) != std::end(kWritesNotListedDestructive);
  }

  std::shared_ptr<std::string> command_ = std::make_shared<std::string>();
  size_t seenBefore_ = 0;
};

}  // namespace testsupport
