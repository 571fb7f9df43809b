tarn_module(internal_commands_lectoria
  DEPS platform_core platform_cli internal_commands_common tarnhold
  TEST_DEPS testsupport)
