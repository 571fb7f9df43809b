# The tree test builds the root commands, so the tables and the groups cannot drift apart.
tarn_module(internal_capabilities DEPS platform_core
  TEST_DEPS internal_commands internal_cmdutil platform_cli)
