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
# A stack reserve of 32 MiB (against the linker's 2): libjq frees a value with a call per
# level, a filter's result may nest a hundred thousand deep, and a Windows frame is larger
# than Linux's (8 MiB serves there, not here). Only what is used is committed.
add_link_options(-Wl,--stack,33554432)

# Header-only on this side.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${TARN_WINDOWS_DEPS}/include)
# fmt::fmt: the static library.
find_package(fmt CONFIG REQUIRED)

# The system DLLs that only a request or a jq filter needs (libcurl's, jq's shlwapi) are
# delay-imported: each is loaded at the first call of one of its functions, so that a command
# sending no request loads none of them (wine spends most of a short run loading DLLs).
# Their delay-import libraries are made at configure time from mingw-w64's import libraries
# and linked ahead of them; the import libraries stay behind for their static helpers.
find_program(TARN_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
foreach(dll IN ITEMS ws2_32 crypt32 bcrypt advapi32 winmm shlwapi)
  find_library(TARN_IMPORT_LIB_${dll} ${dll} REQUIRED)
  set(out ${CMAKE_BINARY_DIR}/delayed/lib${dll}_delayed.a)
  if(NOT EXISTS ${out} OR ${CMAKE_CURRENT_LIST_DIR}/delaylib.cmake IS_NEWER_THAN ${out})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/delayed)
    execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${TARN_DLLTOOL}
      -DIMPORT_LIB=${TARN_IMPORT_LIB_${dll}} -DDLL=${dll}.dll -DOUT=${out} -P ${CMAKE_CURRENT_LIST_DIR}/delaylib.cmake
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(TARN_DELAYED_${dll} ${out} ${dll})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/delaylib.cmake)

find_package(CURL CONFIG REQUIRED)
# curl's Schannel code leaves ALPN out unless told otherwise (scripts/windows-libs.sh), and then
# tarn.exe never offers h2. Neither libcurl nor wine can tell (curl turns ALPN off under wine),
# so the library is searched for a text only that code has.
get_target_property(curl_archive CURL::libcurl IMPORTED_LOCATION_RELEASE)
if(NOT curl_archive)
  get_target_property(curl_archive CURL::libcurl LOCATION)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${curl_archive})
file(STRINGS ${curl_archive} curl_alpn LIMIT_COUNT 1 REGEX "schannel: failed to retrieve ALPN result")
if(NOT curl_alpn)
  message(FATAL_ERROR "${curl_archive}: curl's Schannel backend was built without ALPN, so tarn.exe "
    "would never offer HTTP/2; scripts/windows-libs.sh builds it again")
endif()
get_target_property(curl_deps CURL::libcurl INTERFACE_LINK_LIBRARIES)
foreach(dll IN ITEMS ws2_32 crypt32 bcrypt advapi32 winmm)
  list(TRANSFORM curl_deps REPLACE "^\\$<LINK_ONLY:${dll}>$" "${TARN_DELAYED_${dll}}")
endforeach()
set_property(TARGET CURL::libcurl PROPERTY INTERFACE_LINK_LIBRARIES ${curl_deps})
set(CURL_INCLUDE_DIR ${TARN_WINDOWS_DEPS}/include)
set(JQ_INCLUDE_DIR ${TARN_WINDOWS_DEPS}/include)
find_library(JQ_LIBRARY jq REQUIRED)
find_library(ONIG_LIBRARY onig REQUIRED)

# Linked in rather than loaded at the first use (platform/http/curl_api.cpp, platform/jq).
set(TARN_CURL_LIBS CURL::libcurl)
set(TARN_JQ_LIBS ${JQ_LIBRARY} ${ONIG_LIBRARY} ${TARN_DELAYED_shlwapi})
set(CMAKE_DL_LIBS "")

# The loopback fake service: cpp-httplib, compiled (scripts/windows-libs.sh), over Winsock.
find_library(TARN_HTTPLIB_LIBRARY httplib REQUIRED)
add_library(httplib INTERFACE)
target_include_directories(httplib INTERFACE ${TARN_WINDOWS_DEPS}/include)
target_link_libraries(httplib INTERFACE ${TARN_HTTPLIB_LIBRARY} ${TARN_DELAYED_ws2_32} ${TARN_DELAYED_crypt32})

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
