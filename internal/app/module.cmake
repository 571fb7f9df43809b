tarn_module(internal_app
  DEPS platform_core platform_cli platform_text platform_fs internal_flags internal_commands
       internal_version internal_cmdutil internal_app_scripts)
