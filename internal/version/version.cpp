/*
 * Turns four build-time macros into one version record and its printed text; a macro the build
 * does not define falls back to "dev" or to the empty text.
 */
#include "internal/version/version.hpp"

#ifndef TARN_BUILD_VERSION
#define TARN_BUILD_VERSION "dev"
#endif
#ifndef TARN_BUILD_COMMIT
#define TARN_BUILD_COMMIT ""
#endif
#ifndef TARN_BUILD_DATE
#define TARN_BUILD_DATE ""
#endif
#ifndef TARN_BUILD_MODULE_VERSION
#define TARN_BUILD_MODULE_VERSION ""
#endif

namespace tarn::version {

std::string resolveVersion(std::string_view version, std::string_view moduleVersion) {
  if (version == "dev" && !moduleVersion.empty() && moduleVersion != "(devel)") {
    return std::string(moduleVersion);
  }
  return std::string(version);
}

const Info& Build() {
  // Built on the first call and shared by reference afterwards; C++ runs this initialization once
  // even when threads race.
  static const Info info{resolveVersion(TARN_BUILD_VERSION, TARN_BUILD_MODULE_VERSION),
                         TARN_BUILD_COMMIT, TARN_BUILD_DATE};
  return info;
}

std::string Format(std::string_view version, std::string_view commit, std::string_view date) {
  std::string text(version);
  // A date without a commit is dropped: "1.2.0" with only "2024-05-01" gives "1.2.0".
  if (commit.empty()) return text;
  text += " (";
  text += commit;
  if (!date.empty()) {
    text += ", ";
    text += date;
  }
  text += ")";
  return text;
}

std::string Format(const Info& info) { return Format(info.Version, info.Commit, info.Date); }

}  // namespace tarn::version
