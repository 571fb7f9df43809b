tarn_module(internal_commands_user
  DEPS platform_core platform_cli platform_text internal_flags internal_commands_common tarnhold
  TEST_DEPS testsupport)
