# Configures and builds a small project that takes its build values from version.cmake, in a
# git checkout of its own and in a tree without git, and checks what the values are: the date
# is the commit's day in UTC, or SOURCE_DATE_EPOCH's, in whatever zone the builder is; the next
# build after a commit, a checkout, a commit to a packed branch or a tag has the new values
# without a new configure; a build with nothing changed does nothing. A checkout that git
# cannot read (a failing git, none, a broken .git, a worktree whose directory is gone, a tree
# another user owns) configures as a tarball does, with one warning saying why.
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
foreach(var SOURCE_DATE_EPOCH GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CEILING_DIRECTORIES SUDO_UID)
  unset(ENV{${var}})
endforeach()
find_program(GIT git REQUIRED)
function(write_project dir)
  file(WRITE "${WORK}/${dir}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(stamp NONE)
include(\"${CMAKE_DIR}/version.cmake\")
file(WRITE \"\${CMAKE_BINARY_DIR}/values\" \"\${TARN_BUILD_VERSION}|\${TARN_BUILD_COMMIT}|\${TARN_BUILD_DATE}\")
")
endfunction()
write_project(checkout)
write_project(tarball)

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
if(configure_out MATCHES "CMake Warning")
  message(SEND_ERROR "a checkout git reads gave a warning: ${configure_out}")
endif()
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

# A checkout git gives nothing of: the configure goes on with the values it has, and one
# warning names git's reason (the text is wrapped, so blanks are compared as one).
function(expect_unread what src build values reason)
  configure(${src} ${build} ${ARGN})
  string(REGEX REPLACE "[ \t\n]+" " " flat "${configure_out}")
  string(REGEX MATCHALL "CMake Warning" warnings "${flat}")
  list(LENGTH warnings count)
  if(NOT configure_rc EQUAL 0 OR NOT count EQUAL 1
     OR NOT flat MATCHES "git could not read the checkout at ${WORK}/${src}, .*${reason}")
    message(SEND_ERROR "${what}: status ${configure_rc}, ${count} warnings, wanted one saying "
      "\"${reason}\": ${configure_out}")
    return()
  endif()
  expect("${what}" ${build} "${values}")
endfunction()

find_program(FALSE_PROGRAM false REQUIRED)
expect_unread("a git that fails" checkout failing-git "dev||" "false describe --tags --always: exit status 1"
  -DGIT_EXECUTABLE=${FALSE_PROGRAM})
expect_idle("a git that fails" failing-git)
set(ENV{SOURCE_DATE_EPOCH} 1700000000)
expect_unread("a git that fails, and SOURCE_DATE_EPOCH" checkout failing-git-epoch "dev||2023-11-14"
  "so the build has version dev, no commit \\(" -DGIT_EXECUTABLE=${FALSE_PROGRAM})
unset(ENV{SOURCE_DATE_EPOCH})
expect_unread("a git that is not there" checkout missing-git "dev||"
  "no-git describe --tags --always: could not be run: No such file" -DGIT_EXECUTABLE=${WORK}/no-git)
expect_unread("no git found" checkout no-git "dev||" "no git program was found"
  -DCMAKE_DISABLE_FIND_PACKAGE_Git=ON)
configure(checkout failing-git-given -DGIT_EXECUTABLE=${FALSE_PROGRAM} -DTARN_VERSION=1.2.0
  -DTARN_COMMIT=abc1234 -DTARN_DATE=2020-01-02)
expect("a git that fails, values given" failing-git-given "1.2.0|abc1234|2020-01-02")
if(NOT configure_rc EQUAL 0 OR configure_out MATCHES "CMake Warning")
  message(SEND_ERROR "a git that fails, values given: a warning or a failure: ${configure_out}")
endif()

# Sources unpacked inside another checkout with a .git of their own that git cannot read: not
# the checkout around them.
file(MAKE_DIRECTORY "${WORK}/checkout/unpacked/.git")
write_project(checkout/unpacked)
expect_unread("a broken .git in a checkout" checkout/unpacked broken "dev||" "not a git repository")

# A worktree is read as its own checkout, and reconfigures when its HEAD moves; once the
# directory its .git names is gone (the main checkout moved, or pruned), it is a tarball.
git(worktree add -q --detach "${WORK}/worktree")
write_project(worktree)
configure(worktree worktree-build)
expect("a worktree" worktree-build "v1.0|${head}|2021-03-08")
set(ENV{GIT_COMMITTER_DATE} 2021-03-09T12:00:00+00:00)
git(-C "${WORK}/worktree" commit -q --allow-empty -m "in the worktree")
git(-C "${WORK}/worktree" rev-parse --short HEAD)
set(worktree_head ${git_out})
build(worktree-build)
expect("a commit in a worktree" worktree-build "v1.0-1-g${worktree_head}|${worktree_head}|2021-03-09")
file(READ "${WORK}/worktree/.git" gitfile)
string(REGEX REPLACE "^gitdir: ([^\n]*).*" "\\1" admin "${gitfile}")
file(REMOVE_RECURSE "${admin}")
build(worktree-build)
expect("a worktree whose directory is gone" worktree-build "dev||")
expect_idle("a worktree whose directory is gone" worktree-build)
expect_unread("a worktree whose directory is gone" worktree worktree-gone "dev||" "not a git repository")

# A checkout another user owns, which git refuses to read for root as for anyone.
set(skip)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT uid STREQUAL "0")
  set(skip "not run as root (uid ${uid})")
else()
  file(COPY "${WORK}/checkout/" DESTINATION "${WORK}/foreign" PATTERN unpacked EXCLUDE)
  execute_process(COMMAND chown -R 4321:4321 "${WORK}/foreign" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    set(skip "chown failed: ${err}")
  endif()
endif()
if(skip)
  message(STATUS "skipped: a checkout another user owns: ${skip}")
else()
  expect_unread("a checkout another user owns" foreign foreign-build "dev||" "detected dubious ownership")
endif()
