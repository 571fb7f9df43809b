# repo.cpp (repository resolution) parses remote URLs with platform_http's URL parser.
tarn_module(internal_flags DEPS platform_core platform_cli platform_text platform_fs platform_process
  platform_http platform_jq TEST_DEPS testsupport)
