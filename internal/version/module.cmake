tarn_module(internal_version DEPS platform_core)
# Only this module sees the build values (set in the top CMakeLists.txt), so a new commit
# rebuilds one file.
target_compile_definitions(internal_version PRIVATE
  TARN_BUILD_VERSION="${TARN_BUILD_VERSION}" TARN_BUILD_COMMIT="${TARN_BUILD_COMMIT}"
  TARN_BUILD_DATE="${TARN_BUILD_DATE}" TARN_BUILD_MODULE_VERSION="${TARN_MODULE_VERSION}")
