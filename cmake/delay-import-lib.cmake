# cmake -DNM=... -DDLLTOOL=... -DIMPORT_LIB=<libfoo.a> -DOUTPUT=<delay libfoo.a> -P delay-import-lib.cmake
# Makes a delay-load import library with every function of an ordinary import library:
# the DLL's name from the library itself, the functions from its __imp_ symbols (code
# only: data cannot be delay-loaded). i686 names keep their stdcall @n here, and
# dlltool's --kill-at drops it from the name looked up in the DLL, as the import
# library does.
# The program's link keeps the stubs of the functions it calls (delay-load-link.sh).
cmake_minimum_required(VERSION 3.16)
foreach(v NM DLLTOOL IMPORT_LIB OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "delay-import-lib.cmake: ${v} is not set")
  endif()
endforeach()

execute_process(COMMAND ${DLLTOOL} --identify ${IMPORT_LIB} OUTPUT_VARIABLE dll RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR dll STREQUAL "" OR dll MATCHES "\n")
  message(FATAL_ERROR "${IMPORT_LIB}: not the import library of one DLL (${dll})")
endif()
execute_process(COMMAND ${NM} ${IMPORT_LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${IMPORT_LIB} failed")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(code)
set(imports)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ T _([A-Za-z0-9_@?$]+)$")
    list(APPEND code "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[0-9a-fA-F]+ I __imp__([A-Za-z0-9_@?$]+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(def "LIBRARY \"${dll}\"\nEXPORTS\n")
set(count 0)
foreach(name IN LISTS imports)
  if(name IN_LIST code)
    string(APPEND def "  ${name}\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIB}: no functions found")
endif()

get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUTPUT}.def "${def}")
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${DLLTOOL} --machine i386 --kill-at --input-def ${OUTPUT}.def --output-delaylib ${OUTPUT}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make ${OUTPUT}")
endif()
