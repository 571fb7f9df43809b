tarn_module(platform_text DEPS platform_core)
