tarn_module(internal_commands_pull
  DEPS platform_core platform_cli platform_text platform_fs platform_http platform_json
       internal_auth internal_flags internal_cmdutil internal_commands_common tarnhold tarn_fmt
  TEST_DEPS tarn_entry testsupport nlohmann_json::nlohmann_json)
if(TARGET internal_commands_pull_tests)
  # The diff's streaming and exit status are checked on the built program.
  add_dependencies(internal_commands_pull_tests tarn)
endif()
