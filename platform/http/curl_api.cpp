#include "platform/http/curl_api.hpp"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <string>

namespace platform::http {
namespace {

Error loadError(std::string detail) {
  return Error::withPayload("load libcurl: " + detail, NetworkError{detail});
}

#ifdef _WIN32
// Linked in: the program is one file, and the start of a Windows process resolves nothing
// of it until a request needs it.
Result<CurlApi> load() {
  CurlApi api{&::curl_easy_init,   &::curl_easy_cleanup, &::curl_easy_reset,
              &::curl_easy_setopt, &::curl_easy_getinfo, &::curl_easy_perform,
              &::curl_easy_strerror, &::curl_slist_append, &::curl_slist_free_all};
  CURLcode rc = ::curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) {
    return fail(loadError("curl_global_init: " + std::string(api.easyStrerror(rc))));
  }
  return api;
}
#else
template <class F>
Result<> resolve(void* lib, const char* name, F& out) {
  void* sym = dlsym(lib, name);
  if (sym == nullptr) return fail(loadError(std::string("missing symbol ") + name));
  out = reinterpret_cast<F>(sym);
  return {};
}

Result<CurlApi> load() {
  // Never unloaded: handles may live until the process ends.
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    return fail(loadError(why ? why : "libcurl.so.4 not found"));
  }
  CurlApi api{};
  decltype(&::curl_global_init) globalInit = nullptr;
  TRY(resolve(lib, "curl_global_init", globalInit));
  TRY(resolve(lib, "curl_easy_init", api.easyInit));
  TRY(resolve(lib, "curl_easy_cleanup", api.easyCleanup));
  TRY(resolve(lib, "curl_easy_reset", api.easyReset));
  TRY(resolve(lib, "curl_easy_setopt", api.easySetopt));
  TRY(resolve(lib, "curl_easy_getinfo", api.easyGetinfo));
  TRY(resolve(lib, "curl_easy_perform", api.easyPerform));
  TRY(resolve(lib, "curl_easy_strerror", api.easyStrerror));
  TRY(resolve(lib, "curl_slist_append", api.slistAppend));
  TRY(resolve(lib, "curl_slist_free_all", api.slistFreeAll));
  CURLcode rc = globalInit(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) {
    return fail(loadError("curl_global_init: " + std::string(api.easyStrerror(rc))));
  }
  return api;
}
#endif

}  // namespace

Result<const CurlApi*> curlApi() {
  static const Result<CurlApi> loaded = load();  // thread-safe, once
  if (!loaded) return fail(loaded.error());
  return &*loaded;
}

}  // namespace platform::http
