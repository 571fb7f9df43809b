# The build values that `tarn version` reports: TARN_BUILD_VERSION, TARN_BUILD_COMMIT and
# TARN_BUILD_DATE (internal/version/module.cmake compiles them in). Left empty, they come from
# git when the source is a checkout: git describe, the short commit and the commit's date,
# read again whenever HEAD moves. Without git (a tarball) the version is "dev" with no commit;
# a packaging step may set any of them. The date is a day in UTC: SOURCE_DATE_EPOCH's when it
# is set, the commit's otherwise; never the clock's or the builder's time zone's, so that one
# commit builds one program.
set(TARN_VERSION "" CACHE STRING "version text shown by tarn --version; empty: git describe, or dev")
set(TARN_COMMIT "" CACHE STRING "commit the build was made from; empty: from git")
set(TARN_DATE "" CACHE STRING "build date; empty: SOURCE_DATE_EPOCH's day, or the commit's, in UTC")
# Empty unless a packaging step records the program's module version (it replaces "dev").
set(TARN_MODULE_VERSION "" CACHE STRING "module version recorded by the build; replaces a version of dev")
set(TARN_BUILD_VERSION "${TARN_VERSION}")
set(TARN_BUILD_COMMIT "${TARN_COMMIT}")
set(TARN_BUILD_DATE "${TARN_DATE}")
set(tarn_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT tarn_date_epoch MATCHES "^[0-9]*$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a count of seconds: ${tarn_date_epoch}")
endif()
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  macro(tarn_git out)
    execute_process(COMMAND "${GIT_EXECUTABLE}" ${ARGN} WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
      OUTPUT_VARIABLE tarn_git_out RESULT_VARIABLE tarn_git_rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(tarn_git_rc EQUAL 0 AND "${${out}}" STREQUAL "")
      set(${out} "${tarn_git_out}")
    endif()
  endmacro()
  tarn_git(TARN_BUILD_VERSION describe --tags --always)
  tarn_git(TARN_BUILD_COMMIT rev-parse --short HEAD)
  tarn_git(tarn_date_epoch -c log.showSignature=false show -s --format=%ct HEAD)

  # A commit, checkout or reset rewrites HEAD or the branch it names, and a new tag changes
  # the tags' directory: each configures again. A branch kept only in packed-refs gets its own
  # file at its next commit, which changes the directory it would be in.
  set(tarn_git_files)
  set(tarn_head_ref)
  tarn_git(tarn_head_ref symbolic-ref -q HEAD)
  foreach(name HEAD packed-refs refs/tags ${tarn_head_ref})
    set(tarn_git_path)
    tarn_git(tarn_git_path rev-parse --git-path ${name})
    cmake_path(ABSOLUTE_PATH tarn_git_path BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" NORMALIZE)
    if(name STREQUAL tarn_head_ref)
      while(NOT EXISTS "${tarn_git_path}")
        cmake_path(GET tarn_git_path PARENT_PATH tarn_git_path)
      endwhile()
    endif()
    if(EXISTS "${tarn_git_path}")
      list(APPEND tarn_git_files "${tarn_git_path}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarn_git_files})
endif()
if(TARN_BUILD_VERSION STREQUAL "")
  set(TARN_BUILD_VERSION "dev")
endif()
if(TARN_BUILD_DATE STREQUAL "" AND NOT tarn_date_epoch STREQUAL "")
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH, when set, instead of the clock.
  set(tarn_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${tarn_date_epoch}")
  string(TIMESTAMP TARN_BUILD_DATE "%Y-%m-%d" UTC)
  if(tarn_saved_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${tarn_saved_epoch}")
  endif()
endif()
