# The tree test builds the program's tree, so the tables and the groups cannot drift apart.
tarn_module(internal_capabilities DEPS platform_core
  TEST_DEPS internal_app platform_cli)
