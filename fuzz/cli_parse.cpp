// The framework's parsing of a whole argument list over the real root tree, with every
// action replaced by one that does nothing, so no request is ever made.
#include <sstream>

#include "fuzz/fuzz.hpp"
#include "internal/app/app.hpp"
#include "platform/cli/command.hpp"

namespace {

void disarm(platform::cli::Command& c) {
  if (c.action) c.action = [](platform::cli::Command&) -> platform::Result<> { return {}; };
  for (platform::cli::Command* sub : c.makeAll()) disarm(*sub);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarn::app::Application app = [] {
    auto a = tarn::app::New();
    disarm(*a.root);
    return a;
  }();
  static std::ostringstream sink;
  sink.str("");
  app.root->out = &sink;
  app.root->err = &sink;
  auto args = fuzz::words(fuzz::text(data, size));
  args.insert(args.begin(), "tarn");
  (void)platform::cli::Run(*app.root, args, app.settings);
  return 0;
}
