tarn_module(internal_commands_reference
  DEPS platform_core platform_cli platform_json platform_text internal_capabilities internal_output
       internal_commands_common
  TEST_DEPS testsupport)
