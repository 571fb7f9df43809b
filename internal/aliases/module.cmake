tarn_module(internal_aliases
  DEPS platform_core platform_cli platform_text platform_fs internal_config tarn_fmt
  TEST_DEPS internal_flags)
