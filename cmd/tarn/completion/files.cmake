# Writes the completion scripts that the built tarn prints (`tarn completion SHELL`) into the
# files that the install places, each the program's output byte for byte.
#   cmake -DTARN=path/to/tarn -DDIR=output/dir -P files.cmake
# The run reads no user's configuration, so nothing of it (an alias) can reach the files.
file(MAKE_DIRECTORY ${DIR}/home)
set(ENV{HOME} ${DIR}/home)
set(ENV{XDG_CONFIG_HOME} ${DIR}/home/config)
foreach(v TARNHOLD_TOKEN TARNHOLD_LOGIN TARNHOLD_BASE_URL TARNHOLD_REPO)
  unset(ENV{${v}})
endforeach()
set(shells bash zsh fish)
set(names tarn _tarn tarn.fish)
foreach(shell name IN ZIP_LISTS shells names)
  execute_process(COMMAND ${TARN} completion ${shell} OUTPUT_FILE ${DIR}/${name}.new
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarn completion ${shell}: ${rc}")
  endif()
  file(RENAME ${DIR}/${name}.new ${DIR}/${name})
endforeach()
