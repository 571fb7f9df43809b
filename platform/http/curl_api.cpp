#include "platform/http/curl_api.hpp"
#include "platform/http/shortage.hpp"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace platform::http {

namespace {
// libcurl's allocations go through these (its resolver thread's too), which count failures.
std::atomic<uint64_t> failedAllocations{0};
}  // namespace

uint64_t curlFailedAllocations() { return failedAllocations.load(std::memory_order_relaxed); }

namespace {

void* counted(void* p, bool asked) {
  if (p == nullptr && asked) failedAllocations.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void* curlMalloc(size_t size) { return counted(std::malloc(size), size != 0); }
void curlFree(void* p) { std::free(p); }
void* curlRealloc(void* p, size_t size) { return counted(std::realloc(p, size), size != 0); }
void* curlCalloc(size_t n, size_t size) { return counted(std::calloc(n, size), n != 0 && size != 0); }
char* curlStrdup(const char* s) {
  const size_t size = std::strlen(s) + 1;
  char* copy = static_cast<char*>(curlMalloc(size));
  if (copy != nullptr) std::memcpy(copy, s, size);
  return copy;
}

Error loadError(std::string detail) {
  return Error::withPayload("load libcurl: " + detail, NetworkError{detail});
}

// libcurl says only that it failed to start; one of its allocations failing tells why.
Result<> globalInit(decltype(&::curl_global_init_mem) initMem, const CurlApi& api) {
  const uint64_t failedBefore = curlFailedAllocations();
  CURLcode rc = initMem(CURL_GLOBAL_DEFAULT, &curlMalloc, &curlFree, &curlRealloc, &curlStrdup, &curlCalloc);
  if (rc != CURLE_OK && curlFailedAllocations() != failedBefore) throw std::bad_alloc();
  if (rc != CURLE_OK) return fail(loadError("curl_global_init: " + std::string(api.easyStrerror(rc))));
  return {};
}

#ifdef _WIN32
// Linked in: the program is one file, and the start of a Windows process resolves nothing
// of it until a request needs it.
Result<CurlApi> load() {
  CurlApi api{&::curl_easy_init,   &::curl_easy_cleanup, &::curl_easy_reset,
              &::curl_easy_setopt, &::curl_easy_getinfo, &::curl_easy_perform,
              &::curl_easy_strerror, &::curl_slist_append, &::curl_slist_free_all};
  TRY(globalInit(&::curl_global_init_mem, api));
  return api;
}
#else
// Whether the loader failed for want of memory. It says so ("cannot allocate address lookup
// data: Cannot allocate memory") but for a library it failed to map ("failed to map segment
// from shared object"): then the address space has no room for twice what libcurl and what
// it loads take (some 17 MiB), a failed load having unmapped what it had mapped.
bool outOfMemoryLoading(const char* why) {
  if (why == nullptr) return false;
  if (std::strstr(why, std::strerror(ENOMEM)) != nullptr) return true;
  if (std::strstr(why, "failed to map segment") == nullptr) return false;
  return !roomFor(size_t{32} << 20);
}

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
    if (outOfMemoryLoading(why)) throw std::bad_alloc();
    return fail(loadError(why ? why : "libcurl.so.4 not found"));
  }
  CurlApi api{};
  decltype(&::curl_global_init_mem) initMem = nullptr;
  TRY(resolve(lib, "curl_global_init_mem", initMem));
  TRY(resolve(lib, "curl_easy_init", api.easyInit));
  TRY(resolve(lib, "curl_easy_cleanup", api.easyCleanup));
  TRY(resolve(lib, "curl_easy_reset", api.easyReset));
  TRY(resolve(lib, "curl_easy_setopt", api.easySetopt));
  TRY(resolve(lib, "curl_easy_getinfo", api.easyGetinfo));
  TRY(resolve(lib, "curl_easy_perform", api.easyPerform));
  TRY(resolve(lib, "curl_easy_strerror", api.easyStrerror));
  TRY(resolve(lib, "curl_slist_append", api.slistAppend));
  TRY(resolve(lib, "curl_slist_free_all", api.slistFreeAll));
  TRY(globalInit(initMem, api));
  return api;
}
#endif

}  // namespace

Result<const CurlApi*> curlApi() {
  try {
    static const Result<CurlApi> loaded = load();  // thread-safe, once: a throw leaves it to the next call
    if (!loaded) return fail(loaded.error());
    return &*loaded;
  } catch (const std::bad_alloc& e) {
    return fail(exceptionText(e));
  }
}

}  // namespace platform::http
