# zv_add_gtest(<name> SOURCES ... [LIBS ...] [SCREEN] [WIN32_ONLY] [NATIVE_ONLY]
#              [TIMEOUT seconds] [RESOURCE_LOCK name...] [HTTPS_WORLD] [TEST_DISKS] [PROXY_WORLD])
# One ctest entry per test binary. In the Win32 build ctest runs the binary through
# cmake/wine-test.sh (the toolchain's emulator), which gives every test a display;
# SCREEN marks tests that open windows, which then run one at a time. HTTPS_WORLD runs
# the binary inside the HTTPS test world (tools/devserver/tls/https-world.sh): the
# development server behind each test certificate, and a machine that trusts the test CA.
# TEST_DISKS (Win32 only) runs the binary through cmake/with-test-disks.sh, which lends it
# a small and a read-only drive; such tests share the drive letters, so they run one at
# a time. PROXY_WORLD runs the binary beside real HTTP proxies on loopback
# (tools/proxy/proxy-world.sh); in the Win32 build in a Wine prefix of its own, because
# such a test changes the prefix user's internet settings.
function(zv_add_gtest name)
  cmake_parse_arguments(T "SCREEN;WIN32_ONLY;NATIVE_ONLY;HTTPS_WORLD;TEST_DISKS;PROXY_WORLD" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  # A list given to a one-value keyword would lose all but its first element here.
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zv_add_gtest(${name}): arguments not understood: ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(T_WIN32_ONLY AND NOT ZV_WIN32)
    return()
  endif()
  if(T_NATIVE_ONLY AND ZV_WIN32)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(T_HTTPS_WORLD)
    set(world bash ${PROJECT_SOURCE_DIR}/tools/devserver/tls/https-world.sh ${ZV_HTTPS_DEVSERVER} ${ZV_TEST_CERT_DIR})
    if(T_PROXY_WORLD)
      # Both worlds: the proxies outside, the HTTPS servers and the trusted CA inside.
      list(PREPEND world bash ${PROJECT_SOURCE_DIR}/tools/proxy/proxy-world.sh)
    endif()
    if(ZV_WIN32)
      # A Wine prefix of their own: each Wine process brings the prefix's Root store in
      # line with the CA bundle it sees, so a process outside the world that starts in
      # the shared prefix meanwhile would take the test CA out again.
      add_test(NAME ${name} COMMAND ${world} ${CMAKE_COMMAND} -E env ZV_WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix-https
               bash ${ZV_WINE_TEST} $<TARGET_FILE:${name}> --gtest_brief=1)
    else()
      add_test(NAME ${name} COMMAND ${world} $<TARGET_FILE:${name}> --gtest_brief=1)
      add_dependencies(${name} zelvan-devserver)
    endif()
    add_dependencies(${name} zv_test_certs)
  elseif(T_PROXY_WORLD)
    set(world bash ${PROJECT_SOURCE_DIR}/tools/proxy/proxy-world.sh)
    if(ZV_WIN32)
      add_test(NAME ${name} COMMAND ${world} ${CMAKE_COMMAND} -E env ZV_WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix-proxy
               bash ${ZV_WINE_TEST} $<TARGET_FILE:${name}> --gtest_brief=1)
    else()
      add_test(NAME ${name} COMMAND ${world} $<TARGET_FILE:${name}> --gtest_brief=1)
    endif()
  elseif(T_TEST_DISKS)
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/with-test-disks.sh
      ${CMAKE_SOURCE_DIR}/cmake/wine-test.sh $<TARGET_FILE:${name}> --gtest_brief=1)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK zv_test_disks)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(ZV_WIN32)
    # Under Wine a crashed program can end with exit code 0 after the crash report:
    # the report itself fails the test.
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "Unhandled (exception|page fault)")
  endif()
  if(T_SCREEN)
    set_property(TEST ${name} APPEND PROPERTY LABELS screen)
    # Tests that click and type share one X display: one at a time.
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK screen)
  endif()
  if(T_RESOURCE_LOCK)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
endfunction()

# The HTTPS test world: certificates made by this build, and the native development
# server program (the Win32 tree uses the one of the native tree beside it).
set(ZV_TEST_CERT_DIR "${PROJECT_BINARY_DIR}/tools/devserver/tls")
if(ZV_WIN32)
  set(ZV_HTTPS_DEVSERVER "${PROJECT_SOURCE_DIR}/build/native/tools/devserver/zelvan-devserver"
      CACHE FILEPATH "The native development server program that the Win32 HTTPS tests start")
else()
  set(ZV_HTTPS_DEVSERVER "${PROJECT_BINARY_DIR}/tools/devserver/zelvan-devserver")
endif()

if(ZV_WIN32)
  set(ZV_WINE_TEST "${CMAKE_SOURCE_DIR}/cmake/wine-test.sh")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZV_WINE_TEST}" CACHE STRING "" FORCE)
endif()
