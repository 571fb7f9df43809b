tarn_module(internal_commands_common
  DEPS platform_core platform_cli platform_json platform_text internal_config internal_flags internal_output
       internal_cmdutil internal_client tarnhold
  TEST_DEPS testsupport)
