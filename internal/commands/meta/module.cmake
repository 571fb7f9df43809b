tarn_module(internal_commands_meta
  DEPS platform_core platform_cli platform_json platform_text platform_fs platform_process
       internal_capabilities internal_config internal_flags internal_output internal_cmdutil internal_client
       internal_commands_common tarnhold
  TEST_DEPS testsupport)
