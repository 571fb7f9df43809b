# The entry: run() and the unknown-command report live in the library so tests call them.
tarn_module(tarn_entry DEPS platform_core platform_cli platform_text internal_app internal_output internal_aliases
  internal_flags TEST_DEPS testsupport)
add_executable(tarn ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tarn PRIVATE tarn_entry)
if(NOT TARN_SANITIZE)
  # Resolving libstdc++'s symbols at every start costs more than the whole run of
  # `tarn --version` (about 1.6 of its 2 million instructions); link it in instead.
  target_link_options(tarn PRIVATE -static-libstdc++ -static-libgcc)
endif()
if(NOT WIN32)
  # The 5,700 relative relocations of the position-independent program in their packed
  # form: a few hundred bytes for the loader to read instead of 136 KB.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TARN_PACKED_RELOCS)
  if(TARN_PACKED_RELOCS)
    target_link_options(tarn PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endif()
if(TARGET tarn_entry_tests)
  # Some tests run the built program.
  add_dependencies(tarn_entry_tests tarn)
endif()
