tarn_module(platform_http DEPS platform_core platform_text platform_fs ${CMAKE_DL_LIBS} ${TARN_CURL_LIBS} TEST_DEPS testsupport)
target_include_directories(platform_http PRIVATE ${CURL_INCLUDE_DIR})
if(TARGET platform_http_tests AND NOT WIN32)
  # The certificate tests serve TLS themselves.
  find_package(OpenSSL REQUIRED)
  target_link_libraries(platform_http_tests PRIVATE OpenSSL::SSL OpenSSL::Crypto)
endif()
