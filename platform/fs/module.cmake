tarn_module(platform_fs DEPS platform_core platform_text)
