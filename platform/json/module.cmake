tarn_module(platform_json DEPS platform_core nlohmann_json::nlohmann_json)
