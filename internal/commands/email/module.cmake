tarn_module(internal_commands_email
  DEPS platform_core platform_cli platform_json internal_flags internal_commands_common tarnhold
  TEST_DEPS testsupport)
