// What the entry does with a command line before parsing it: alias expansion from the
// configuration file, the unknown-command scan and the JSON-error scan, over the real tree.
// Input: the configuration file's text, a NUL, then the arguments separated by NULs.
#include <fstream>

#include "cmd/tarn/entry.hpp"
#include "fuzz/fuzz.hpp"
#include "internal/aliases/aliases.hpp"
#include "internal/app/app.hpp"
#include "platform/fs/fs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = platform::fs::makeTempDir("tarn-fuzz-*").value() + "/config.json";
  static tarn::app::Application app = tarn::app::New();
  auto parts = fuzz::words(fuzz::text(data, size));
  {
    std::ofstream out(platform::fs::nativePath(path), std::ios::binary | std::ios::trunc);
    out << parts.front();
  }
  std::vector<std::string> args{"tarn", "--config", path};
  args.insert(args.end(), parts.begin() + 1, parts.end());
  auto expanded = tarn::aliases::ExpandArgs(app.root.get(), args);
  if (!expanded) return 0;
  FUZZ_CHECK(!expanded->empty() && expanded->front() == "tarn");
  (void)tarn::entry::findUnknownCommand(app.root.get(), *expanded);
  (void)tarn::entry::wantsJSONErrors(nullptr, *expanded);
  (void)tarn::entry::commandName(app.root.get(), *expanded);
  return 0;
}
