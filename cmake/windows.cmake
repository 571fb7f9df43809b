# Windows (mingw-w64 cross build): the libraries come from build/windows-deps/prefix, built by
# scripts/windows-libs.sh. Everything is linked statically, so tarn.exe and each test binary
# is one file that needs no DLL beside it.
if(NOT TARN_WINDOWS_DEPS)
  message(FATAL_ERROR "set TARN_WINDOWS_DEPS to the prefix that scripts/windows-libs.sh fills")
endif()
list(PREPEND CMAKE_PREFIX_PATH ${TARN_WINDOWS_DEPS})

add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00 UNICODE _UNICODE
  CURL_STATICLIB)
add_link_options(-static)

# Header-only on this side.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${TARN_WINDOWS_DEPS}/include)
# fmt::fmt: the static library.
find_package(fmt CONFIG REQUIRED)

find_package(CURL CONFIG REQUIRED)
set(CURL_INCLUDE_DIR ${TARN_WINDOWS_DEPS}/include)
set(JQ_INCLUDE_DIR ${TARN_WINDOWS_DEPS}/include)
find_library(JQ_LIBRARY jq REQUIRED)
find_library(ONIG_LIBRARY onig REQUIRED)

# Linked in rather than loaded at the first use (platform/http/curl_api.cpp, platform/jq).
set(TARN_CURL_LIBS CURL::libcurl)
set(TARN_JQ_LIBS ${JQ_LIBRARY} ${ONIG_LIBRARY} shlwapi)
set(CMAKE_DL_LIBS "")

# The loopback fake service: the whole cpp-httplib, header-only, over Winsock.
add_library(httplib INTERFACE)
target_include_directories(httplib INTERFACE ${TARN_WINDOWS_DEPS}/include)
target_link_libraries(httplib INTERFACE ws2_32 crypt32)

# The tests see POSIX names for the few calls that tests use to arrange their environment
# (testsupport/windows/posix.h).
add_library(tarn_windows_posix OBJECT ${CMAKE_SOURCE_DIR}/testsupport/windows/posix.cpp)
target_include_directories(tarn_windows_posix PUBLIC ${CMAKE_SOURCE_DIR})
function(tarn_windows_tests target)
  if(NOT TARGET tarn_test_pch)  # else the precompiled header begins with it
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/testsupport/windows/posix.h)
  endif()
  target_link_libraries(${target} PRIVATE tarn_windows_posix)
endfunction()
