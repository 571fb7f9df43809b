tarn_module(internal_commands_project
  DEPS platform_core platform_cli platform_text platform_http internal_flags internal_commands_common tarnhold
       tarn_fmt
  TEST_DEPS testsupport internal_config platform_process platform_fs)
if(TARGET internal_commands_project_tests)
  # Some tests run the built program.
  add_dependencies(internal_commands_project_tests tarn)
endif()
