# The root tree only; each command group is a module of its own in a subdirectory.
tarn_module(internal_commands DEPS platform_core platform_cli internal_cmdutil
  internal_commands_auth internal_commands_config internal_commands_alias internal_commands_api internal_commands_reference internal_commands_meta
  internal_commands_secret)
