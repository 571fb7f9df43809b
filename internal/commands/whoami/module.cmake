tarn_module(internal_commands_whoami
  DEPS platform_core platform_cli internal_commands_common tarnhold
  TEST_DEPS testsupport)
