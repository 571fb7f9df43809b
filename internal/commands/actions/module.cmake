tarn_module(internal_commands_actions
  DEPS platform_core platform_cli platform_text platform_fs internal_flags internal_commands_common
       tarnhold tarn_fmt
  TEST_DEPS testsupport internal_config)
if(TARGET internal_commands_actions_tests)
  # The streamed downloads and the exit statuses are also checked on the built program.
  add_dependencies(internal_commands_actions_tests tarn)
endif()
