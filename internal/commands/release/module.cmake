tarn_module(internal_commands_release
  DEPS platform_core platform_cli platform_text platform_fs internal_flags internal_cmdutil internal_output
       internal_commands_common tarnhold
  TEST_DEPS tarn_entry testsupport)
