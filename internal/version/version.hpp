// The program's version, commit and build date, fixed when it is built, and the version
// text that --version and the version command print.
#pragma once

#include <string>
#include <string_view>

namespace tarn::version {

struct Info {
  std::string Version;
  std::string Commit;
  std::string Date;
};

// The build values, with a version of "dev" already replaced by the recorded module version.
const Info& Build();

// "1.2.0 (abc123, 2024-05-01)", "1.2.0 (abc123)" or "1.2.0".
std::string Format(std::string_view version, std::string_view commit, std::string_view date);
std::string Format(const Info& info);

// "dev" gives way to the module version unless that is empty or "(devel)".
std::string resolveVersion(std::string_view version, std::string_view moduleVersion);

}  // namespace tarn::version
