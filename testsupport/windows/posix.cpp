#include "testsupport/windows/posix.h"

#include <direct.h>
#include <fcntl.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::wstring widen(const char* s) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && ::GetEnvironmentVariableW(widen(name).c_str(), nullptr, 0) > 0) return 0;
  if (!::SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str())) {
    errno = EINVAL;
    return -1;
  }
  // The C runtime keeps its own copy for getenv; it cannot hold an empty value.
  if (*value != '\0') ::_putenv_s(name, value);
  return 0;
}

extern "C" int unsetenv(const char* name) {
  ::SetEnvironmentVariableW(widen(name).c_str(), nullptr);
  ::_putenv_s(name, "");
  return 0;
}

extern "C" char* mkdtemp(char* pattern) {
  const size_t n = std::strlen(pattern);
  if (n < 6 || std::strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static std::mt19937 rng{std::random_device{}()};
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (size_t i = n - 6; i < n; ++i) pattern[i] = digits[rng() % 36];
    if (::_wmkdir(widen(pattern).c_str()) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

namespace {

// Fixtures write and read their files with plain fstreams, which the C runtime would open in
// text mode ("\n" written as "\r\n"). The program opens every file in binary mode of its own
// (platform/fs), so the tests' default does not hide a text-mode open there.
const int kBinaryFiles = [] {
  _fmode = _O_BINARY;
  return 0;
}();

}  // namespace
