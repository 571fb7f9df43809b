tarn_module(platform_core)
