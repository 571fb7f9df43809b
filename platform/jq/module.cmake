# libjq is loaded with dlopen at the first filter; only its headers are needed to build.
tarn_module(platform_jq DEPS platform_core platform_json platform_text ${CMAKE_DL_LIBS} ${TARN_JQ_LIBS}
  TEST_DEPS platform_fs nlohmann_json::nlohmann_json)
target_include_directories(platform_jq SYSTEM PRIVATE ${JQ_INCLUDE_DIR})
