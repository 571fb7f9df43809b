tarn_module(internal_commands_auth
  DEPS platform_core platform_cli platform_text platform_fs internal_auth internal_config
       internal_commands_common internal_commands_login tarnhold tarn_fmt
  TEST_DEPS internal_flags)
