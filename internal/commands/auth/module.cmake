tarn_module(internal_commands_auth
  DEPS platform_core platform_cli platform_text platform_fs internal_auth internal_config
       internal_commands_common internal_commands_login tarnhold fmt::fmt-header-only
  TEST_DEPS internal_flags)
