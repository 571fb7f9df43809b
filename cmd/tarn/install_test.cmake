# Installs the build under DESTDIR with the prefix /usr, and checks that bin/tarn and the
# completion scripts are at the places the build was configured with (each relative to the
# prefix unless absolute), each script what the installed tarn prints.
#   cmake -DBUILD=build/dir -DWORK=scratch/dir -DBIN_DIR=bin -DBASH_DIR=dir -DZSH_DIR=dir
#         -DFISH_DIR=dir -P install_test.cmake
set(dest ${WORK}/destdir)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{DESTDIR} ${dest})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install: ${rc}")
endif()

# Where the install puts a file of directory `dir`: DESTDIR comes before an absolute one too.
function(installed_place dir file out)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir /usr/${dir})
  endif()
  cmake_path(SET place NORMALIZE "${dest}${dir}/${file}")
  set(${out} ${place} PARENT_SCOPE)
endfunction()

installed_place("${BIN_DIR}" tarn tarn)
if(NOT EXISTS ${tarn})
  message(FATAL_ERROR "not installed: ${tarn}")
endif()
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/config)
set(shells bash zsh fish)
set(dirs "${BASH_DIR}" "${ZSH_DIR}" "${FISH_DIR}")
set(files tarn _tarn tarn.fish)
foreach(shell dir file IN ZIP_LISTS shells dirs files)
  if(dir STREQUAL "")
    message(FATAL_ERROR "no place given for the ${shell} script")
  endif()
  installed_place("${dir}" ${file} installed)
  if(NOT EXISTS ${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
  execute_process(COMMAND ${tarn} completion ${shell} OUTPUT_FILE ${WORK}/${shell}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarn completion ${shell}: ${rc}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${installed} ${WORK}/${shell}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${installed} differs from `tarn completion ${shell}`")
  endif()
endforeach()
