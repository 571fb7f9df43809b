tarn_module(internal_version DEPS platform_core)
# Only this module sees the build values (cmake/version.cmake), so a new commit
# rebuilds one file.
target_compile_definitions(internal_version PRIVATE
  TARN_BUILD_VERSION="${TARN_BUILD_VERSION}" TARN_BUILD_COMMIT="${TARN_BUILD_COMMIT}"
  TARN_BUILD_DATE="${TARN_BUILD_DATE}" TARN_BUILD_MODULE_VERSION="${TARN_MODULE_VERSION}")
if(TARN_TESTS AND NOT CMAKE_CROSSCOMPILING AND CMAKE_GENERATOR MATCHES "Ninja")
  # The values' stamping (cmake/version.cmake), in a small project and git checkout of its own.
  add_test(NAME internal_version_stamp_tests COMMAND ${CMAKE_COMMAND} -DCMAKE_DIR=${CMAKE_SOURCE_DIR}/cmake
    -DWORK=${CMAKE_BINARY_DIR}/version_stamp_test -DGENERATOR=${CMAKE_GENERATOR}
    -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -P ${CMAKE_SOURCE_DIR}/cmake/version_test.cmake)
endif()
