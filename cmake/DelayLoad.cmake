# Delay-loaded imports for a Win32 program: the DLLs named are loaded on the first call
# of one of their functions instead of by the loader at the program's start, which looks
# for a DLL that is not a KnownDLL beside the program first. The program supplies the
# delay-load helper's notification hook that decides where each DLL comes from
# (installer/src/app/delay_load_win.cpp).
#
# zv_delay_load(<target> IMPORT_LIBS <name-or-path>...)
#   Each entry is an import library of mingw-w64 (winhttp for libwinhttp.a) or the path of
#   one. A delay-load library with the same file name is made from it in the build tree,
#   and the target's link searches that folder first, so that its libraries' -lwinhttp
#   resolves to the delay-load one for this target only; the libraries themselves and
#   the other programs that link them keep the ordinary imports. The target is linked
#   twice (delay-load-link.sh), so that its delay-load tables hold only the functions it
#   calls.

set(ZV_DELAY_LOAD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/delay-import-lib.cmake)
set(ZV_DELAY_LOAD_LINK ${CMAKE_CURRENT_LIST_DIR}/delay-load-link.sh)

function(zv_delay_load target)
  cmake_parse_arguments(D "" "" "IMPORT_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-delayload)
  set(outputs)
  foreach(lib IN LISTS D_IMPORT_LIBS)
    if(IS_ABSOLUTE "${lib}")
      set(implib ${lib})
    else()
      find_library(ZV_IMPORT_LIB_${lib} NAMES lib${lib}.a REQUIRED)
      set(implib ${ZV_IMPORT_LIB_${lib}})
    endif()
    get_filename_component(file ${implib} NAME)
    add_custom_command(OUTPUT ${dir}/${file}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -DIMPORT_LIB=${implib} -DOUTPUT=${dir}/${file} -P ${ZV_DELAY_LOAD_SCRIPT}
      DEPENDS ${implib} ${ZV_DELAY_LOAD_SCRIPT}
      COMMENT "Delay-load library ${file} for ${target}"
      VERBATIM)
    list(APPEND outputs ${dir}/${file})
  endforeach()
  # The stubs of the functions the program calls, written by the launcher before the
  # second link (see delay-load-link.sh).
  target_link_options(${target} PRIVATE "@${dir}/used.rsp")
  set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK "bash ${ZV_DELAY_LOAD_LINK} ${dir}")
  add_custom_target(${target}_delayload DEPENDS ${outputs})
  add_dependencies(${target} ${target}_delayload)
  target_link_directories(${target} BEFORE PRIVATE ${dir})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outputs} ${ZV_DELAY_LOAD_LINK})
endfunction()
