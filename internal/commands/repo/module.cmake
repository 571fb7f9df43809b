tarn_module(internal_commands_repo
  DEPS platform_core platform_cli platform_text platform_fs internal_cmdutil internal_flags
       internal_commands_common tarnhold tarn_fmt
  TEST_DEPS testsupport platform_process)
if(TARGET internal_commands_repo_tests)
  # One test runs the built program.
  add_dependencies(internal_commands_repo_tests tarn)
endif()
