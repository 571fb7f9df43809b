# Builds the delay-import library of one system DLL from mingw-w64's import library of it:
# every function that the import library names, imported at its first call instead of at
# the program's start.
#   cmake -DNM=nm -DDLLTOOL=dlltool -DIMPORT_LIB=libws2_32.a -DDLL=ws2_32.dll
#         -DOUT=libws2_32_delayed.a -P delaylib.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -g --defined-only ${IMPORT_LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${IMPORT_LIB} failed")
endif()
# A function's member defines both its thunk (T name) and its import slot (I __imp_name);
# data imports and the library's static helpers are left to the import library itself.
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
list(APPEND lines "end:")  # closes the last member
set(exports "")
set(thunks "")
set(slots "")
foreach(line IN LISTS lines)
  if(line MATCHES ":$")
    foreach(name IN LISTS thunks)
      if(name IN_LIST slots)
        string(APPEND exports "${name}\n")
      endif()
    endforeach()
    set(thunks "")
    set(slots "")
  elseif(line MATCHES " T ([^ ]+)$")
    list(APPEND thunks "${CMAKE_MATCH_1}")
  elseif(line MATCHES " I __imp_([^ ]+)$")
    list(APPEND slots "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(WRITE ${OUT}.def "LIBRARY ${DLL}\nEXPORTS\n${exports}")
execute_process(COMMAND ${DLLTOOL} --def ${OUT}.def --dllname ${DLL} --output-delaylib ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} --output-delaylib ${OUT} failed")
endif()
