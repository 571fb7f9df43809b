tarn_module(internal_commands_common
  DEPS platform_core platform_cli platform_json platform_text internal_config internal_flags internal_output
       internal_cmdutil internal_client tarnhold
  # The org-or-repo steps are tested through the two groups that share them.
  TEST_DEPS testsupport internal_commands_secret internal_commands_variable)
