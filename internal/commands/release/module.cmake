tarn_module(internal_commands_release
  DEPS platform_core platform_cli platform_text platform_fs internal_flags internal_cmdutil internal_output
       internal_commands_common tarnhold
  TEST_DEPS tarn_entry testsupport)
if(TARGET internal_commands_release_tests)
  # The upload's memory and the exit statuses are checked on the built program.
  add_dependencies(internal_commands_release_tests tarn)
endif()
