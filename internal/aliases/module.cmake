tarn_module(internal_aliases
  DEPS platform_core platform_cli platform_text platform_fs internal_config fmt::fmt-header-only
  TEST_DEPS internal_flags)
