// libcurl, loaded with dlopen at the first request: linking it costs every start of the
// program ~11 ms, most of which never makes a request. Only curl's headers are used here.
#pragma once

#include <curl/curl.h>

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

// Loads libcurl.so.4 and runs curl_global_init, once per process; later calls return the
// same table, or the same error (carrying NetworkError).
Result<const CurlApi*> curlApi();

}  // namespace platform::http
