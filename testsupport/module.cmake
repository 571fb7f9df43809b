# Test-only: the loopback fake server. A release build without tests skips it.
if(NOT TARN_TESTS)
  return()
endif()

# cpp-httplib is a compiled library here; its pkg-config flags must be used as they are,
# because they change the layout of httplib::Request.
# (On Windows it is header-only; cmake/windows.cmake defines the target.)
if(NOT TARGET httplib)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  add_library(httplib INTERFACE)
  target_link_libraries(httplib INTERFACE PkgConfig::CPP_HTTPLIB pthread)
endif()

# The command fixtures check what commands send against the capability tables.
tarn_module(testsupport DEPS platform_core platform_fs platform_json platform_process internal_capabilities
  httplib GTest::gtest)

# The stand-in git (standin/git.cpp): tests that need a git run this one, built as "git" in a
# directory of its own that they put first on PATH.
add_executable(tarn_standin_git ${CMAKE_CURRENT_LIST_DIR}/standin/git.cpp)
target_link_libraries(tarn_standin_git PRIVATE platform_fs platform_core)
set_target_properties(tarn_standin_git PROPERTIES OUTPUT_NAME git
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
target_compile_definitions(testsupport PUBLIC TARN_STANDIN_GIT="$<TARGET_FILE:tarn_standin_git>")
add_dependencies(testsupport tarn_standin_git)
