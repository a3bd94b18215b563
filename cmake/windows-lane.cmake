# The windows lane: the Windows platform layer (platform/win32) and the text helpers it needs,
# cross-compiled with MinGW-w64 and tested under Wine. ICU, nlohmann/json and Qt are not
# available for this target, so the lane builds a reduced tessaroll_core of its own from the
# sources that need none of them; everything above the platform layer is tested on Linux.
if(NOT WIN32)
  message(FATAL_ERROR "The windows lane needs a Windows target: use the windows-lane preset "
                      "(toolchain file cmake/mingw-w64-x86_64.cmake).")
endif()

add_library(tessaroll_core STATIC text/utf8.cpp text/windows_path.cpp)
target_include_directories(tessaroll_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessaroll_core PRIVATE tessaroll_warnings)
add_subdirectory(platform)

if(NOT BUILD_TESTING)
  return()
endif()

# Tests run in a Wine prefix of their own inside the build folder, created by the first run.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(TESSAROLL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources, built with the cross compiler")
add_subdirectory(${TESSAROLL_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_library(tessaroll_test_support STATIC tests/support/temp_folder.cpp
                                          tests/support/scoped_env.cpp)
target_include_directories(tessaroll_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessaroll_test_support PUBLIC tessaroll_core GTest::gtest
                                              PRIVATE tessaroll_warnings)

# As in tests/CMakeLists.txt. Discovery runs at test time, when the Wine prefix is made.
function(tessaroll_add_test name label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main tessaroll_test_support
                                        tessaroll_warnings ${ARG_LIBRARIES})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS ${label} TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

add_subdirectory(tests/windows)
