// A stand-in for git in tests, where no real git is to be had (Windows): records each call's
// arguments and answers as the test told it through the environment.
//   TARN_STANDIN_LOG     file that gets one record per call: every argument followed by a NUL,
//                        then a line break
//   TARN_STANDIN_STDOUT  written to standard output as it is
//   TARN_STANDIN_STDERR  written to standard error
//   TARN_STANDIN_EXIT    exit status (0 when unset)
//   TARN_STANDIN_ENV     names of variables, separated by ",", whose values each call records
//                        in the log's ".env" file: NAME=VALUE followed by a NUL for each one
//                        that is set, then a line break
//   TARN_STANDIN_HOLD    a word: a call with it among its arguments, once recorded, writes its
//                        process id to "$TARN_STANDIN_LOG.held" and waits until it is killed
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/fs.hpp"
#include "platform/io.hpp"

bool append(const std::string& path, const std::string& record) {
  std::string old;
  if (auto had = platform::fs::readFile(path)) old = *had;
  return bool(platform::fs::writeFileAtomic(path, old + record, 0600));
}

int main(int argc, char** argv) {
  platform::io::initStandardStreams();
  std::vector<std::string> args = platform::io::commandLine(argc, argv);
  if (auto log = platform::fs::lookupEnv("TARN_STANDIN_LOG")) {
    std::string record;
    for (size_t i = 1; i < args.size(); ++i) record += args[i] + '\0';
    if (!append(*log, record + '\n')) return 125;
    if (auto names = platform::fs::lookupEnv("TARN_STANDIN_ENV")) {
      std::string seen;
      for (size_t start = 0; start <= names->size();) {
        size_t end = std::min(names->find(',', start), names->size());
        const std::string name = names->substr(start, end - start);
        if (auto value = platform::fs::lookupEnv(name)) seen += name + '=' + *value + '\0';
        start = end + 1;
      }
      if (!append(*log + ".env", seen + '\n')) return 125;
    }
    if (auto hold = platform::fs::lookupEnv("TARN_STANDIN_HOLD"); hold && std::find(args.begin() + 1, args.end(), *hold) != args.end()) {
#ifdef _WIN32
      const std::string pid = std::to_string(::GetCurrentProcessId());
#else
      const std::string pid = std::to_string(::getpid());
#endif
      if (!platform::fs::writeFileAtomic(*log + ".held", pid, 0600)) return 125;
      for (;;) {
#ifdef _WIN32
        ::Sleep(INFINITE);
#else
        ::pause();
#endif
      }
    }
  }
  if (auto out = platform::fs::lookupEnv("TARN_STANDIN_STDOUT")) std::fwrite(out->data(), 1, out->size(), stdout);
  if (auto err = platform::fs::lookupEnv("TARN_STANDIN_STDERR")) std::fwrite(err->data(), 1, err->size(), stderr);
  auto status = platform::fs::lookupEnv("TARN_STANDIN_EXIT");
  return status ? std::atoi(status->c_str()) : 0;
}
