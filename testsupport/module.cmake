# Test-only: the loopback fake server. A release build without tests skips it.
if(NOT TARN_TESTS)
  return()
endif()

# cpp-httplib is a compiled library here; its pkg-config flags must be used as they are,
# because they change the layout of httplib::Request.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
add_library(httplib INTERFACE)
target_link_libraries(httplib INTERFACE PkgConfig::CPP_HTTPLIB pthread)

tarn_module(testsupport DEPS platform_core platform_json httplib GTest::gtest)
