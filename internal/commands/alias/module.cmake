tarn_module(internal_commands_alias
  DEPS platform_core platform_cli platform_text internal_aliases internal_config internal_commands_common
       tarn_fmt
  TEST_DEPS internal_flags)
