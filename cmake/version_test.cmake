# Configures and builds a small project that takes its build values from version.cmake, in a
# git checkout of its own and in a tree without git, and checks what the values are: the date
# is the commit's day in UTC, or SOURCE_DATE_EPOCH's, in whatever zone the builder is; the next
# build after a commit, a checkout, a commit to a packed branch or a tag has the new values
# without a new configure; a build with nothing changed does nothing.
#   cmake -DCMAKE_DIR=cmake/ -DWORK=scratch/dir -DGENERATOR=Ninja -DMAKE_PROGRAM=ninja
#         -P version_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/checkout" "${WORK}/tarball")
set(ENV{HOME} "${WORK}")
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(ENV{GIT_AUTHOR_NAME} tarn)
set(ENV{GIT_AUTHOR_EMAIL} tarn@example.invalid)
set(ENV{GIT_COMMITTER_NAME} tarn)
set(ENV{GIT_COMMITTER_EMAIL} tarn@example.invalid)
foreach(var SOURCE_DATE_EPOCH GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CEILING_DIRECTORIES)
  unset(ENV{${var}})
endforeach()
find_program(GIT git REQUIRED)
foreach(dir checkout tarball)
  file(WRITE "${WORK}/${dir}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(stamp NONE)
include(\"${CMAKE_DIR}/version.cmake\")
file(WRITE \"\${CMAKE_BINARY_DIR}/values\" \"\${TARN_BUILD_VERSION}|\${TARN_BUILD_COMMIT}|\${TARN_BUILD_DATE}\")
")
endforeach()

function(git)
  execute_process(COMMAND "${GIT}" ${ARGN} WORKING_DIRECTORY "${WORK}/checkout"
    OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(git_out "${out}" PARENT_SCOPE)
endfunction()
# A commit with the committer date given (its own zone is not the day's).
function(commit date)
  set(ENV{GIT_COMMITTER_DATE} "${date}")
  git(commit -q --allow-empty -m "at ${date}")
  git(rev-parse --short HEAD)
  set(head "${git_out}" PARENT_SCOPE)
endfunction()

function(configure src build)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/${src}" -B "${WORK}/${build}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(configure_rc "${rc}" PARENT_SCOPE)
  set(configure_out "${out}" PARENT_SCOPE)
endfunction()
function(build dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "build of ${dir}: ${out}")
  endif()
  set(build_out "${out}" PARENT_SCOPE)
endfunction()
function(expect what dir values)
  file(READ "${WORK}/${dir}/values" got)
  if(NOT got STREQUAL values)
    message(SEND_ERROR "${what}: values \"${got}\", expected \"${values}\"")
  endif()
endfunction()
# The build has nothing to do: no configure, no step.
function(expect_idle what dir)
  build(${dir})
  if(NOT build_out MATCHES "no work to do" OR build_out MATCHES "Re-running CMake")
    message(SEND_ERROR "${what}: the build of ${dir} did something: ${build_out}")
  endif()
endfunction()

git(-c init.defaultBranch=main init -q)
# 2021-03-04 23:30 in UTC: the next day in the commit's zone and in Tokyo.
commit(2021-03-05T08:30:00+09:00)
set(first ${head})
set(ENV{TZ} Asia/Tokyo)
configure(checkout build)
if(NOT configure_rc EQUAL 0)
  message(FATAL_ERROR "configure: ${configure_out}")
endif()
expect("the commit's day in UTC" build "${first}|${first}|2021-03-04")
expect_idle("configured" build)

# 2021-03-07 02:00 in UTC, still the 6th in the commit's zone and the builder's.
commit(2021-03-06T21:00:00-05:00)
set(second ${head})
set(ENV{TZ} America/New_York)
build(build)
expect("a new commit" build "${second}|${second}|2021-03-07")
expect_idle("after a new commit" build)

git(checkout -q --detach ${first})
build(build)
expect("a checkout" build "${first}|${first}|2021-03-04")
expect_idle("after a checkout" build)

# A branch kept only in packed-refs has no file of its own until its next commit.
git(checkout -q main)
git(pack-refs --all)
build(build)
expect("the branch packed" build "${second}|${second}|2021-03-07")
expect_idle("the branch packed" build)
commit(2021-03-08T12:00:00+00:00)
build(build)
expect("a commit to a packed branch" build "${head}|${head}|2021-03-08")
expect_idle("after a commit to a packed branch" build)

git(tag v1.0)
build(build)
expect("a tag" build "v1.0|${head}|2021-03-08")
expect_idle("after a tag" build)

# SOURCE_DATE_EPOCH at configure time is the date, in UTC too (Tokyo's day is the 15th).
set(ENV{TZ} Asia/Tokyo)
set(ENV{SOURCE_DATE_EPOCH} 1700000000)
configure(checkout epoch)
expect("SOURCE_DATE_EPOCH" epoch "v1.0|${head}|2023-11-14")
configure(checkout epoch-given -DTARN_DATE=2020-01-02)
expect("a date given, and SOURCE_DATE_EPOCH" epoch-given "v1.0|${head}|2020-01-02")
configure(tarball tarball-epoch)
expect("SOURCE_DATE_EPOCH without git" tarball-epoch "dev||2023-11-14")
set(ENV{SOURCE_DATE_EPOCH} 2023-11-14)
configure(checkout malformed)
if(configure_rc EQUAL 0 OR NOT configure_out MATCHES "SOURCE_DATE_EPOCH is not a count of seconds")
  message(SEND_ERROR "a malformed SOURCE_DATE_EPOCH was taken: ${configure_out}")
endif()
unset(ENV{SOURCE_DATE_EPOCH})

# Without git: "dev" and no commit, or what the packager gives.
configure(tarball tarball)
expect("no git" tarball "dev||")
expect_idle("no git" tarball)
configure(tarball given -DTARN_VERSION=1.2.0 -DTARN_COMMIT=abc1234 -DTARN_DATE=2020-01-02)
expect("values given" given "1.2.0|abc1234|2020-01-02")
