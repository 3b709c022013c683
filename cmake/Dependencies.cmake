# Third-party code: Debian packages natively, the static libraries that scripts/setup.sh
# cross-builds into .deps for Win32, and header or C sources from the fetched Debian
# source packages for both.
get_filename_component(ZV_DEPS "${CMAKE_SOURCE_DIR}/.deps" REALPATH)
if(NOT EXISTS "${ZV_DEPS}/.done")
  message(FATAL_ERROR "Dependencies are missing: run ./run setup first (looked in ${ZV_DEPS})")
endif()
set(ZV_DEPS_SRC "${ZV_DEPS}/src")

if(ZV_WIN32)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZV_DEPS}/i686-w64-mingw32")
  list(APPEND CMAKE_PREFIX_PATH "${ZV_DEPS}/i686-w64-mingw32")
  # A tree configured before the dependencies' recipe changed found them in the old
  # cache folder: look again.
  foreach(v CURL_DIR jsoncpp_DIR pugixml_DIR)
    if(DEFINED CACHE{${v}})
      string(FIND "${${v}}" "${ZV_DEPS}/" at)
      if(NOT at EQUAL 0)
        unset(${v} CACHE)
      endif()
    endif()
  endforeach()
endif()

if(ZV_WIN32)
  # zlib's archive, not its import library: Windows has no zlib1.dll. Plain variables,
  # so that a tree configured before keeps no cached import library. libcurl's exported
  # link interface names ZLIB::ZLIB and gets the same archive.
  find_library(ZV_ZLIB_STATIC NAMES libz.a REQUIRED)
  set(ZLIB_LIBRARY ${ZV_ZLIB_STATIC})
  set(ZLIB_LIBRARY_RELEASE ${ZV_ZLIB_STATIC})
endif()
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
if(ZV_WIN32 AND TARGET CURL::libcurl)
  # The static libcurl needs its system libraries and the static-link define.
  set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
endif()
find_package(pugixml REQUIRED)

if(ZV_WIN32)
  find_package(jsoncpp CONFIG REQUIRED)
  add_library(zv_jsoncpp INTERFACE)
  target_link_libraries(zv_jsoncpp INTERFACE jsoncpp_static)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  add_library(zv_jsoncpp INTERFACE)
  target_link_libraries(zv_jsoncpp INTERFACE PkgConfig::JSONCPP)
  find_package(SQLite3 REQUIRED)
endif()

# cpp-httplib, header only, from its source package (the binary package splits it).
add_library(zv_httplib INTERFACE)
target_include_directories(zv_httplib SYSTEM INTERFACE "${ZV_DEPS_SRC}/cpp-httplib")
if(ZV_WIN32)
  target_link_libraries(zv_httplib INTERFACE ws2_32 crypt32)
else()
  # Natively the test servers also speak HTTPS. The define changes the library's classes,
  # so every user of the header sees it.
  find_package(Threads REQUIRED)
  find_package(OpenSSL REQUIRED)
  target_compile_definitions(zv_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(zv_httplib INTERFACE Threads::Threads OpenSSL::SSL OpenSSL::Crypto)
endif()

# stb_image, header only.
add_library(zv_stb INTERFACE)
target_include_directories(zv_stb SYSTEM INTERFACE /usr/include/stb)

# The LZMA SDK's C 7z reader, compiled from the 7zip source package.
set(ZV_LZMA_DIR "${ZV_DEPS_SRC}/7zip/C")
add_library(zv_lzma_7z STATIC
  ${ZV_LZMA_DIR}/7zAlloc.c ${ZV_LZMA_DIR}/7zArcIn.c ${ZV_LZMA_DIR}/7zBuf.c
  ${ZV_LZMA_DIR}/7zCrc.c ${ZV_LZMA_DIR}/7zCrcOpt.c ${ZV_LZMA_DIR}/7zDec.c
  ${ZV_LZMA_DIR}/7zStream.c ${ZV_LZMA_DIR}/Bcj2.c ${ZV_LZMA_DIR}/Bra.c
  ${ZV_LZMA_DIR}/Bra86.c ${ZV_LZMA_DIR}/BraIA64.c ${ZV_LZMA_DIR}/CpuArch.c
  ${ZV_LZMA_DIR}/Delta.c ${ZV_LZMA_DIR}/Lzma2Dec.c ${ZV_LZMA_DIR}/LzmaDec.c)
target_include_directories(zv_lzma_7z SYSTEM PUBLIC ${ZV_LZMA_DIR})
target_compile_definitions(zv_lzma_7z PRIVATE Z7_PPMD_SUPPORT_DISABLED)
target_compile_options(zv_lzma_7z PRIVATE -w)
if(ZV_WIN32)
  # C code, which no exception passes: without unwind tables the link drops the
  # functions that are not called (see scripts/setup.sh).
  target_compile_options(zv_lzma_7z PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
endif()
set_target_properties(zv_lzma_7z PROPERTIES POSITION_INDEPENDENT_CODE ON)

# GoogleTest from its Debian sources, built with this build's compiler and flags.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
