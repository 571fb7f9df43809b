// libcurl, loaded with dlopen at the first request: linking it costs every start of the
// program ~11 ms, most of which never makes a request. Only curl's headers are used here.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "platform/error.hpp"

namespace platform::http {

struct CurlApi {
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_reset) easyReset;
  decltype(&::curl_easy_setopt) easySetopt;
  decltype(&::curl_easy_getinfo) easyGetinfo;
  decltype(&::curl_easy_perform) easyPerform;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;
};

// Loads libcurl.so.4 and runs curl_global_init_mem, once per process; later calls return
// the same table, or the same error (carrying NetworkError). Memory running out on the way
// is the error "out of memory", and the next call tries again.
Result<const CurlApi*> curlApi();

// How many of libcurl's allocations have failed in this process so far. libcurl reports its
// own bound on a header line as running out of memory, with no word of which it was; this
// tells the two apart.
uint64_t curlFailedAllocations();

}  // namespace platform::http
