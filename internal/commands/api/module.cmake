tarn_module(internal_commands_api
  DEPS platform_core platform_cli platform_text platform_fs platform_http platform_json platform_process
       internal_auth internal_flags internal_commands_common tarn_fmt nlohmann_json::nlohmann_json
  TEST_DEPS testsupport)
