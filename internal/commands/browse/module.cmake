tarn_module(internal_commands_browse
  DEPS platform_core platform_cli platform_json platform_text internal_cmdutil internal_flags internal_output
       internal_commands_common tarnhold
  TEST_DEPS testsupport)
