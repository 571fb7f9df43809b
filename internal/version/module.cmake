tarn_module(internal_version DEPS platform_core)
# Empty unless a packaging step records the program's module version (it replaces "dev").
set(TARN_MODULE_VERSION "" CACHE STRING "module version recorded by the build; replaces a version of dev")
# Only this module sees the build values, so a new commit rebuilds one file.
target_compile_definitions(internal_version PRIVATE
  TARN_BUILD_VERSION="${TARN_VERSION}" TARN_BUILD_COMMIT="${TARN_COMMIT}"
  TARN_BUILD_DATE="${TARN_DATE}" TARN_BUILD_MODULE_VERSION="${TARN_MODULE_VERSION}")
