// The start of a child program at a small and a large limit on open descriptors, with
// close_range as the system answers and refused (as Linux before 5.9 and older container
// profiles refuse it, by a seccomp filter): `git --version` through platform::process's
// `output` (one fork, as for the lookups of a working copy's remote) and `run` (git under its
// reaper, as for a clone). Each case runs in a child of its own, which sets the limit (the
// hard one raised where it is lower, as root can) and installs the filter.
//
//   bench_process [ROUNDS]   the median of ROUNDS starts of each case (9 by default)
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.hpp"
#include "testsupport/seccomp.hpp"

namespace {

// The median time of `rounds` calls of `start`, in milliseconds, in a child with the soft
// limit `limit` and close_range failing with `refused` (0: as the system answers); a
// negative value says why not.
double medianMs(const std::function<bool()>& start, rlim_t limit, int refused, int rounds, std::string& why) {
  const std::string said = testsupport::inChildWithLimit(limit, [&]() -> std::string {
    if (refused != 0 && testsupport::filterCloses(refused, false) < 0) {
      return "no seccomp filter: " + std::string(std::strerror(errno));
    }
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
      const auto began = std::chrono::steady_clock::now();
      if (!start()) return "the start failed";
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return "ok " + std::to_string(times[size_t(rounds / 2)]);
  });
  if (!said.starts_with("ok ")) {
    why = said.empty() ? "the child died" : said;
    return -1;
  }
  return std::stod(said.substr(3));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  struct Road {
    const char* name;
    std::function<bool()> start;
  };
  const Road roads[] = {
      {"output", [] { return platform::process::output("git", {"--version"}).has_value(); }},
      {"run", [] {
         std::ostringstream out, err;
         return platform::process::run("git", {"--version"}, out, err).has_value();
       }},
  };
  struct Refusal {
    const char* name;
    int err;
  };
  const Refusal refusals[] = {{"as it is", 0}, {"ENOSYS", ENOSYS}, {"EPERM", EPERM}};
  // 1,048,576, a common container limit, where the hard limit is or can be raised that far;
  // else the hard limit.
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  const rlimit raised{own.rlim_cur, rlim_t{1} << 20};
  const rlim_t large = own.rlim_max >= raised.rlim_max || ::setrlimit(RLIMIT_NOFILE, &raised) == 0 ? raised.rlim_max : own.rlim_max;
  std::printf("| limit | close_range | output (ms) | run (ms) |\n| --- | --- | --- | --- |\n");
  bool ok = true;
  for (rlim_t limit : {rlim_t{1024}, large}) {
    for (const Refusal& refusal : refusals) {
      std::printf("| %lu | %s |", static_cast<unsigned long>(limit), refusal.name);
      for (const Road& road : roads) {
        std::string why;
        const double ms = medianMs(road.start, limit, refusal.err, rounds, why);
        if (ms < 0) {
          std::printf(" %s |", why.c_str());
          ok = false;
        } else {
          std::printf(" %.2f |", ms);
        }
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return ok ? 0 : 1;
}
