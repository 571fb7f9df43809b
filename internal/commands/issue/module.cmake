tarn_module(internal_commands_issue
  DEPS platform_core platform_cli platform_text platform_fs platform_json internal_flags internal_output
       internal_commands_common tarnhold tarn_fmt
  TEST_DEPS testsupport tarn_entry)
if(TARGET internal_commands_issue_tests)
  # Some tests run the built program.
  add_dependencies(internal_commands_issue_tests tarn)
endif()
