tarn_module(internal_commands_login
  DEPS platform_core platform_cli platform_text internal_config internal_commands_common tarnhold fmt::fmt-header-only
  TEST_DEPS internal_flags)
