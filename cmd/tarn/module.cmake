# The entry: run() and the unknown-command report live in the library so tests call them.
tarn_module(tarn_entry DEPS platform_core platform_cli platform_text internal_app internal_output internal_aliases
  internal_flags TEST_DEPS testsupport)
if(TARN_TESTS)
  # The failure switch of the entry's tests (TARN_TEST_THROW); a release build has no tests.
  target_compile_definitions(tarn_entry PRIVATE TARN_TEST_FAILURES)
endif()
add_executable(tarn ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tarn PRIVATE tarn_entry)
if(NOT TARN_SANITIZE)
  # Resolving libstdc++'s symbols at every start costs more than the whole run of
  # `tarn --version` (about 1.6 of its 2 million instructions); link it in instead.
  target_link_options(tarn PRIVATE -static-libstdc++ -static-libgcc)
endif()
if(NOT WIN32 AND NOT TARN_SANITIZE)
  # Most of a short run's time is page faults. With lld, the functions a start runs (listed in
  # startup.order, written by bench/startup/order.sh) sit side by side, in a few pages instead
  # of dozens spread over 5 MB. This lld cannot pack relative relocations for this glibc;
  # without lld, GNU ld packs them: a few hundred bytes for the loader instead of 90 KB.
  if(TARN_LLD)
    target_link_options(tarn PRIVATE -fuse-ld=lld
      -Wl,--symbol-ordering-file=${CMAKE_CURRENT_LIST_DIR}/startup.order -Wl,--no-warn-symbol-ordering)
    set_property(TARGET tarn APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/startup.order)
  else()
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TARN_PACKED_RELOCS)
    if(TARN_PACKED_RELOCS)
      target_link_options(tarn PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  endif()
  # Of libm, libstdc++'s floating-point conversions need only fegetround and fesetround: taken
  # from the static library, they spare every start the loading of libm.so.
  find_library(TARN_LIBM_STATIC NAMES libm.a)
  if(TARN_LIBM_STATIC)
    target_link_options(tarn PRIVATE -Wl,--as-needed -Wl,-u,fegetround -Wl,-u,fesetround)
    target_link_libraries(tarn PRIVATE -l:libm.a)
  endif()
endif()
if(TARGET tarn_entry_tests)
  # Some tests run the built program.
  add_dependencies(tarn_entry_tests tarn)
endif()
