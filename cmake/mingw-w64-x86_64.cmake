# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix) against
# the Qt, ICU, libcurl and nlohmann/json that scripts/windows-toolchain.sh makes, and runs the resulting
# programs under Wine. Used by the "windows" preset.
#
# TESSAROLL_WINDOWS_PREFIX (cache or environment variable) names that toolchain's folder, the last
# line printed by the script.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_tessaroll_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tessaroll_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tessaroll_target}-g++-posix)
set(CMAKE_RC_COMPILER ${_tessaroll_target}-windres)

if(NOT TESSAROLL_WINDOWS_PREFIX AND DEFINED ENV{TESSAROLL_WINDOWS_PREFIX})
  set(TESSAROLL_WINDOWS_PREFIX "$ENV{TESSAROLL_WINDOWS_PREFIX}")
endif()
if(NOT TESSAROLL_WINDOWS_PREFIX)
  message(FATAL_ERROR "Set TESSAROLL_WINDOWS_PREFIX to the folder that "
                      "scripts/windows-toolchain.sh prints.")
endif()
set(TESSAROLL_WINDOWS_PREFIX "${TESSAROLL_WINDOWS_PREFIX}" CACHE PATH
    "Qt, ICU, libcurl and nlohmann/json for MinGW-w64 (made by scripts/windows-toolchain.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSAROLL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_tessaroll_target}
    ${TESSAROLL_WINDOWS_PREFIX}/qt6-mingw ${TESSAROLL_WINDOWS_PREFIX}/icu-mingw
    ${TESSAROLL_WINDOWS_PREFIX}/curl-mingw ${TESSAROLL_WINDOWS_PREFIX}/json)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's tools (moc, rcc) are the build machine's, of the same version (Debian's qt6-base-dev-tools).
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# ctest and gtest_discover_tests run the programs through this wrapper (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
