// Loading the configuration file: any bytes give a Config or one error, and a Config that
// loads saves and loads again to the same file text.
#include <fstream>

#include "fuzz/fuzz.hpp"
#include "internal/config/config.hpp"
#include "platform/fs/fs.hpp"
#include "platform/json/codec.hpp"

namespace {

// One directory for the whole run, in UTF-8.
const std::string& scratch() {
  static const std::string dir = platform::fs::makeTempDir("tarn-fuzz-*").value();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scratch() + "/config.json";
  {
    std::ofstream out(platform::fs::nativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto cfg = tarn::config::Load(path);
  if (!cfg) return 0;
  const std::string saved = scratch() + "/saved.json";
  FUZZ_CHECK(tarn::config::Save(saved, *cfg).has_value());
  auto again = tarn::config::Load(saved);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(platform::json::marshal(*again, true).value() == platform::json::marshal(*cfg, true).value());
  return 0;
}
