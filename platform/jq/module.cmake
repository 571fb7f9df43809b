# libjq's regular expressions come from oniguruma; link it when it is a separate library.
set(platform_jq_onig "")
if(ONIG_LIBRARY)
  set(platform_jq_onig ${ONIG_LIBRARY})
endif()
tarn_module(platform_jq DEPS platform_core nlohmann_json::nlohmann_json ${JQ_LIBRARY} ${platform_jq_onig})
target_include_directories(platform_jq SYSTEM PRIVATE ${JQ_INCLUDE_DIR})
