# The build values that `tarn version` reports: TARN_BUILD_VERSION, TARN_BUILD_COMMIT and
# TARN_BUILD_DATE (internal/version/module.cmake compiles them in). Left empty, they come from
# git when the source is a checkout: git describe, the short commit and the commit's date,
# read again whenever HEAD moves. Without git (a tarball) the version is "dev" with no commit;
# so too, with a warning saying why, from a checkout git cannot read (one another user owns,
# with no git installed, a .git that is broken or names a worktree that is gone). A packaging
# step may set any of them. The date is a day in UTC: SOURCE_DATE_EPOCH's when it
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
# Why git gave no values, for the one message below: refused (a checkout owned by another
# user), missing, failing, or the checkout's .git broken. Nothing of it stops the configure.
set(tarn_git_failure)
if(EXISTS "${CMAKE_SOURCE_DIR}/.git" AND NOT GIT_FOUND)
  set(tarn_git_failure "no git program was found")
elseif(EXISTS "${CMAKE_SOURCE_DIR}/.git")
  # Runs git in the source tree: `out` gets what it prints, unless it failed or `out` was set
  # already (given). The first failure is kept.
  function(tarn_git out)
    execute_process(COMMAND "${GIT_EXECUTABLE}" ${ARGN} WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
      OUTPUT_VARIABLE got ERROR_VARIABLE err RESULT_VARIABLE rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT "${rc}" EQUAL 0)
      if(NOT "${rc}" MATCHES "^[0-9]+$")
        set(err "could not be run: ${rc}")
      elseif("${err}" STREQUAL "")
        set(err "exit status ${rc}")
      endif()
      if("${tarn_git_failure}" STREQUAL "")
        list(JOIN ARGN " " words)
        set(tarn_git_failure "${GIT_EXECUTABLE} ${words}: ${err}" PARENT_SCOPE)
      endif()
    elseif("${${out}}" STREQUAL "")
      set(${out} "${got}" PARENT_SCOPE)
    endif()
  endfunction()
  # git looks no higher than the source tree: past a .git it cannot read it would find a
  # checkout around the tree (a packaging repository the sources were unpacked in) and take
  # that one's commit.
  cmake_path(GET CMAKE_SOURCE_DIR PARENT_PATH tarn_git_ceiling)
  set(tarn_saved_ceiling "$ENV{GIT_CEILING_DIRECTORIES}")
  set(ENV{GIT_CEILING_DIRECTORIES} "${tarn_git_ceiling}")
  tarn_git(TARN_BUILD_VERSION describe --tags --always)
  tarn_git(TARN_BUILD_COMMIT rev-parse --short HEAD)
  set(tarn_git_epoch)
  tarn_git(tarn_git_epoch -c log.showSignature=false show -s --format=%ct HEAD)
  if("${tarn_date_epoch}" STREQUAL "" AND "${tarn_git_epoch}" MATCHES "^[0-9]+$")
    set(tarn_date_epoch "${tarn_git_epoch}")
  endif()
  set(tarn_values_failure "${tarn_git_failure}")

  # A commit, checkout or reset rewrites HEAD or the branch it names, and a new tag changes
  # the tags' directory: each configures again. A branch kept only in packed-refs gets its own
  # file at its next commit, which changes the directory it would be in. A detached HEAD names
  # no branch, and a git that failed above names no file: neither is a failure here.
  set(tarn_git_files)
  set(tarn_head_ref)
  tarn_git(tarn_head_ref symbolic-ref -q HEAD)
  foreach(name HEAD packed-refs refs/tags ${tarn_head_ref})
    set(tarn_git_path)
    tarn_git(tarn_git_path rev-parse --git-path ${name})
    if("${tarn_git_path}" STREQUAL "")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH tarn_git_path BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" NORMALIZE)
    if(name STREQUAL tarn_head_ref)
      # The nearest directory that exists, up to the root at most.
      while(NOT EXISTS "${tarn_git_path}")
        cmake_path(GET tarn_git_path PARENT_PATH tarn_git_parent)
        if("${tarn_git_parent}" STREQUAL "${tarn_git_path}")
          break()
        endif()
        set(tarn_git_path "${tarn_git_parent}")
      endwhile()
    endif()
    if(EXISTS "${tarn_git_path}")
      list(APPEND tarn_git_files "${tarn_git_path}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarn_git_files})
  set(tarn_git_failure "${tarn_values_failure}")
  if("${tarn_saved_ceiling}" STREQUAL "")
    unset(ENV{GIT_CEILING_DIRECTORIES})
  else()
    set(ENV{GIT_CEILING_DIRECTORIES} "${tarn_saved_ceiling}")
  endif()
endif()
# A checkout whose git gave nothing builds as a tarball does, and says so once.
if(NOT "${tarn_git_failure}" STREQUAL "")
  set(tarn_missing)
  if(TARN_BUILD_VERSION STREQUAL "")
    list(APPEND tarn_missing "version dev")
  endif()
  if(TARN_BUILD_COMMIT STREQUAL "")
    list(APPEND tarn_missing "no commit")
  endif()
  if("${TARN_BUILD_DATE}" STREQUAL "" AND "${tarn_date_epoch}" STREQUAL "")
    list(APPEND tarn_missing "no date")
  endif()
  if(tarn_missing)
    list(JOIN tarn_missing ", " tarn_missing)
    message(WARNING "git could not read the checkout at ${CMAKE_SOURCE_DIR}, so the build has "
      "${tarn_missing} (TARN_VERSION, TARN_COMMIT and TARN_DATE set them). ${tarn_git_failure}")
  endif()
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
