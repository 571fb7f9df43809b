tarn_module(internal_commands_config
  DEPS platform_core platform_cli platform_text internal_config internal_commands_common fmt::fmt-header-only
  TEST_DEPS internal_flags)
