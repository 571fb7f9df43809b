tarn_module(internal_output
  DEPS platform_core platform_json platform_jq platform_text tarnhold internal_auth
       nlohmann_json::nlohmann_json)
