tarn_module(internal_commands_runner
  DEPS platform_core platform_cli platform_text internal_flags internal_commands_common tarnhold
       tarn_fmt
  TEST_DEPS testsupport internal_config)
