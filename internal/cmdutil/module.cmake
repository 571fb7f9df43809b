tarn_module(internal_cmdutil
  DEPS platform_core platform_cli platform_text platform_http platform_process internal_auth
       internal_client internal_browser internal_flags tarnhold
  TEST_DEPS testsupport)
