# The entry: run() and the unknown-command report live in the library so tests call them.
tarn_module(tarn_entry DEPS platform_core platform_cli platform_text internal_app internal_output internal_aliases
  internal_flags TEST_DEPS testsupport)
add_executable(tarn ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tarn PRIVATE tarn_entry)
# The completion scripts, written from the tree by a program run at build time: its file
# defines app::scripts::prebuilt, so the link leaves out the library's definition, which has
# no table. A cross build cannot run the writer, and its tarn writes them from the tree at run
# time. In the sanitizer build the tool's exit is not checked for leaks: the libraries' tests
# do that.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(tarn_completion_table ${CMAKE_CURRENT_LIST_DIR}/completion/main.cpp)
  target_link_libraries(tarn_completion_table PRIVATE tarn_entry)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/completion_scripts.cpp
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      $<TARGET_FILE:tarn_completion_table> ${CMAKE_CURRENT_BINARY_DIR}/completion_scripts.cpp
    DEPENDS tarn_completion_table VERBATIM)
  target_sources(tarn PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/completion_scripts.cpp)
endif()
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
  # Each function in its own section also lets the link drop the ones nothing calls: 0.9 MB
  # of code and constants, and 30% of the pointers the loader writes at every start.
  target_link_options(tarn PRIVATE -Wl,--gc-sections)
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
  # Of libm, libstdc++'s floating-point conversions need fegetround and fesetround: these two
  # members of the static library, which call nothing else of it, are linked in, and spare a
  # start the loading of libm.so. Nothing else is taken from libm.a: its other functions (ceil
  # and trunc, which unoptimised code calls) pick a CPU's variant through glibc's internal
  # data, which no dynamically linked program can reach; they come from libm.so, which
  # --as-needed loads only where one is called.
  find_library(TARN_LIBM_STATIC NAMES libm.a)
  if(TARN_LIBM_STATIC)
    # Debian's libm.a is a linker script naming the archive (libm-2.36.a).
    set(libm_archive ${TARN_LIBM_STATIC})
    file(READ ${TARN_LIBM_STATIC} libm_head LIMIT 8)
    if(NOT libm_head STREQUAL "!<arch>\n")
      file(READ ${TARN_LIBM_STATIC} libm_script LIMIT 4096)
      string(REGEX MATCH "/[^ \t\n()]*/libm[-.][^ \t\n()]*\\.a" libm_archive "${libm_script}")
    endif()
  endif()
  if(TARN_LIBM_STATIC AND libm_archive)
    set(libm_fenv_dir ${CMAKE_CURRENT_BINARY_DIR}/libm_fenv)
    set(libm_fenv ${libm_fenv_dir}/fegetround.o ${libm_fenv_dir}/fesetround.o)
    file(MAKE_DIRECTORY ${libm_fenv_dir})
    add_custom_command(OUTPUT ${libm_fenv}
      COMMAND ${CMAKE_AR} x ${libm_archive} fegetround.o fesetround.o
      WORKING_DIRECTORY ${libm_fenv_dir} DEPENDS ${libm_archive} VERBATIM)
    target_sources(tarn PRIVATE ${libm_fenv})
    target_link_options(tarn PRIVATE -Wl,--as-needed)
  endif()
endif()

# The install: bin/tarn and, from a build that runs its tarn, the completion scripts as files,
# written by the program itself after each link. Each directory is relative to the prefix
# unless absolute; a distribution's shells may look elsewhere (Debian's zsh reads
# /usr/share/zsh/vendor-completions).
include(GNUInstallDirs)
install(TARGETS tarn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT CMAKE_CROSSCOMPILING)
  set(TARN_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" CACHE STRING
    "where the bash completion script (tarn) is installed")
  set(TARN_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/site-functions" CACHE STRING
    "where the zsh completion script (_tarn) is installed")
  set(TARN_FISH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d" CACHE STRING
    "where the fish completion script (tarn.fish) is installed")
  set(tarn_completion_dir ${CMAKE_CURRENT_BINARY_DIR}/completion)
  add_custom_command(TARGET tarn POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      ${CMAKE_COMMAND} -DTARN=$<TARGET_FILE:tarn> -DDIR=${tarn_completion_dir}
      -P ${CMAKE_CURRENT_LIST_DIR}/completion/files.cmake
    BYPRODUCTS ${tarn_completion_dir}/tarn ${tarn_completion_dir}/_tarn ${tarn_completion_dir}/tarn.fish
    VERBATIM)
  install(FILES ${tarn_completion_dir}/tarn DESTINATION ${TARN_BASH_COMPLETION_DIR})
  install(FILES ${tarn_completion_dir}/_tarn DESTINATION ${TARN_ZSH_COMPLETION_DIR})
  install(FILES ${tarn_completion_dir}/tarn.fish DESTINATION ${TARN_FISH_COMPLETION_DIR})
endif()

if(TARGET tarn_entry_tests)
  # Some tests run the built program. Those of an exception escaping a run run one of their
  # own, which throws where TARN_TEST_THROW asks: the entry compiled again with that switch,
  # never installed, so that tarn is the same program with tests or without.
  add_executable(tarn_throwing ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/entry.cpp)
  get_target_property(tarn_entry_deps tarn_entry INTERFACE_LINK_LIBRARIES)
  target_link_libraries(tarn_throwing PRIVATE ${tarn_entry_deps})
  target_compile_definitions(tarn_throwing PRIVATE TARN_TEST_FAILURES)
  target_compile_definitions(tarn_entry_tests PRIVATE TARN_THROWING_BINARY="$<TARGET_FILE:tarn_throwing>")
  add_dependencies(tarn_entry_tests tarn tarn_throwing)
endif()
if(TARN_TESTS)
  # Drivers on the host that run the built program against real TLS servers; the Windows
  # build's run tarn.exe under wine.
  find_program(TARN_PYTHON python3 REQUIRED)
  set(tarn_runner)
  if(WIN32)
    set(tarn_runner ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
  endif()
  add_test(NAME tarn_tls_tests COMMAND ${TARN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/tls_test.py ${tarn_runner}
    $<TARGET_FILE:tarn>)
  set_tests_properties(tarn_tls_tests PROPERTIES TIMEOUT 300)
endif()
if(TARN_TESTS AND NOT WIN32)
  # The memory bound holds for an optimised program; a sanitizer build's allocator keeps what
  # it frees, so there the peak is only reported.
  set(tarn_rss_bound)
  if(NOT TARN_SANITIZE)
    set(tarn_rss_bound --max-rss-mib 32)
  endif()
  add_test(NAME tarn_http2_tests COMMAND ${TARN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/http2_test.py ${tarn_rss_bound}
    $<TARGET_FILE:tarn>)
  set_tests_properties(tarn_http2_tests PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  # The install is checked at the places this build was configured with.
  add_test(NAME tarn_install_tests COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install_test -DBIN_DIR=${CMAKE_INSTALL_BINDIR}
    -DBASH_DIR=${TARN_BASH_COMPLETION_DIR} -DZSH_DIR=${TARN_ZSH_COMPLETION_DIR}
    -DFISH_DIR=${TARN_FISH_COMPLETION_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/install_test.cmake)
  # The installed completion scripts completing in zsh, fish and bash on a pseudo-terminal.
  add_test(NAME tarn_completion_tests COMMAND ${TARN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/completion/shells_test.py
    ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_BINDIR} ${TARN_BASH_COMPLETION_DIR}
    ${TARN_ZSH_COMPLETION_DIR} ${TARN_FISH_COMPLETION_DIR})
  set_tests_properties(tarn_completion_tests PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
