# The programs we ship must start on a bare Windows 7: their import tables may name only
# DLLs that Windows provides (scripts/check-imports.sh holds the list). Wine supplies
# DLLs that Windows lacks, so a green run under Wine alone proves nothing about this.
#
# zv_shipped_program(<target> [FILE <path>] [ELEVATED])
#   Marks a program that we ship or hand to users. FILE names the file handed out when it
#   is not the target's own output (a signed copy). ELEVATED: the program runs as
#   administrator, and its load-time imports must be Windows 7 KnownDLLs besides
#   (check-imports.sh --known-dlls-only; cmake/DelayLoad.cmake delay-loads the others).

include(${CMAKE_CURRENT_LIST_DIR}/DelayLoad.cmake)

function(zv_shipped_program target)
  cmake_parse_arguments(S "ELEVATED" "FILE" "" ${ARGN})
  if(NOT S_FILE)
    set(S_FILE "$<TARGET_FILE:${target}>")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZV_SHIPPED_PROGRAMS "${S_FILE}")
  set_property(GLOBAL APPEND PROPERTY ZV_SHIPPED_TARGETS ${target})
  if(S_ELEVATED)
    set_property(GLOBAL APPEND PROPERTY ZV_ELEVATED_PROGRAMS "${S_FILE}")
  endif()
endfunction()

# Every executable target defined in <dir> and the folders below it.
function(zv_collect_executables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zv_collect_executables(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once, after every folder has been added.
function(zv_add_import_tests)
  if(NOT ZV_WIN32)
    return()
  endif()
  set(check ${CMAKE_SOURCE_DIR}/scripts/check-imports.sh)
  set(env "OBJDUMP=${CMAKE_OBJDUMP}")

  get_property(shipped GLOBAL PROPERTY ZV_SHIPPED_PROGRAMS)
  get_property(shipped_targets GLOBAL PROPERTY ZV_SHIPPED_TARGETS)
  if(NOT shipped)
    message(FATAL_ERROR "No program is marked with zv_shipped_program()")
  endif()
  add_test(NAME shipped_imports COMMAND bash ${check} ${shipped})
  set_tests_properties(shipped_imports PROPERTIES ENVIRONMENT "${env}")

  # The programs that run as administrator: KnownDLLs only at load time.
  get_property(elevated GLOBAL PROPERTY ZV_ELEVATED_PROGRAMS)
  if(elevated)
    add_test(NAME elevated_imports COMMAND bash ${check} --known-dlls-only ${elevated})
    set_tests_properties(elevated_imports PROPERTIES ENVIRONMENT "${env}")
  endif()

  # Test programs and benchmarks are not shipped, but one that imports zlib1.dll runs
  # under Wine only, and hides the fault the shipped programs would have.
  zv_collect_executables(${CMAKE_SOURCE_DIR} all)
  set(others)
  foreach(t IN LISTS all)
    if(NOT t IN_LIST shipped_targets AND NOT t STREQUAL zv_zlib_dll_probe AND NOT t STREQUAL zv_non_known_dll_probe
       AND NOT t STREQUAL zv_newer_function_probe)
      list(APPEND others "$<TARGET_FILE:${t}>")
    endif()
  endforeach()
  add_test(NAME program_imports COMMAND bash ${check} ${others})
  set_tests_properties(program_imports PROPERTIES ENVIRONMENT "${env}")

  # The check itself must see a program linked against zlib's import library.
  add_test(NAME imports_check_rejects_zlib_dll COMMAND bash ${check} $<TARGET_FILE:zv_zlib_dll_probe>)
  set_tests_properties(imports_check_rejects_zlib_dll PROPERTIES ENVIRONMENT "${env}"
    PASS_REGULAR_EXPRESSION "zv-zlib-dll-probe\\.exe: imports zlib1\\.dll, which Windows does not provide")

  # The elevated programs' check must see a load-time import that Windows 7 has but does
  # not map as a KnownDLL, and a delay-loaded DLL that Windows lacks.
  add_test(NAME imports_check_rejects_non_known_dll
    COMMAND bash ${check} --known-dlls-only $<TARGET_FILE:zv_non_known_dll_probe>)
  set_tests_properties(imports_check_rejects_non_known_dll PROPERTIES ENVIRONMENT "${env}"
    PASS_REGULAR_EXPRESSION "probe\\.exe: imports version\\.dll at load time, which is not a Windows 7 KnownDLL\n.*probe\\.exe: delay-loads zlib1\\.dll, which Windows does not provide")

  # The check must see a function that Windows 7 lacks, imported either way, from DLLs
  # that Windows 7 has.
  add_test(NAME imports_check_rejects_newer_functions COMMAND bash ${check} $<TARGET_FILE:zv_newer_function_probe>)
  set_tests_properties(imports_check_rejects_newer_functions PROPERTIES ENVIRONMENT "${env}"
    PASS_REGULAR_EXPRESSION "probe\\.exe: imports GetSystemTimePreciseAsFileTime from kernel32\\.dll, which Windows 8 added \\(Windows 7 lacks it\\)\n.*probe\\.exe: delay-loads WinHttpCreateProxyResolver from winhttp\\.dll, which Windows 8 added")
endfunction()

if(ZV_WIN32)
  # A program linked the way the build once linked zlib: against its import library.
  find_library(ZV_ZLIB_IMPORT_LIB NAMES libz.dll.a REQUIRED)
  add_executable(zv_zlib_dll_probe ${CMAKE_CURRENT_LIST_DIR}/zlib-dll-probe.c)
  set_target_properties(zv_zlib_dll_probe PROPERTIES OUTPUT_NAME zv-zlib-dll-probe)
  target_include_directories(zv_zlib_dll_probe PRIVATE ${ZLIB_INCLUDE_DIRS})
  target_link_libraries(zv_zlib_dll_probe PRIVATE ${ZV_ZLIB_IMPORT_LIB})

  # A program with an elevated program's two faults (see imports_check_rejects_non_known_dll).
  add_executable(zv_non_known_dll_probe ${CMAKE_CURRENT_LIST_DIR}/non-known-dll-probe.c)
  set_target_properties(zv_non_known_dll_probe PROPERTIES OUTPUT_NAME zv-non-known-dll-probe)
  target_include_directories(zv_non_known_dll_probe PRIVATE ${ZLIB_INCLUDE_DIRS})
  zv_delay_load(zv_non_known_dll_probe IMPORT_LIBS ${ZV_ZLIB_IMPORT_LIB})
  # By path: -static would have -lz find the static zlib.
  get_filename_component(zlib_implib ${ZV_ZLIB_IMPORT_LIB} NAME)
  target_link_libraries(zv_non_known_dll_probe PRIVATE version
    ${CMAKE_CURRENT_BINARY_DIR}/zv_non_known_dll_probe-delayload/${zlib_implib})

  # A program with an import each way that Windows 7 cannot satisfy (see
  # imports_check_rejects_newer_functions).
  add_executable(zv_newer_function_probe ${CMAKE_CURRENT_LIST_DIR}/newer-function-probe.c)
  set_target_properties(zv_newer_function_probe PROPERTIES OUTPUT_NAME zv-newer-function-probe)
  zv_delay_load(zv_newer_function_probe IMPORT_LIBS winhttp)
  target_link_libraries(zv_newer_function_probe PRIVATE winhttp)
endif()
