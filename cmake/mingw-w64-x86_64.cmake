# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix) and runs
# the resulting programs under Wine. Used by the "windows-lane" preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_tessaroll_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tessaroll_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tessaroll_target}-g++-posix)
set(CMAKE_RC_COMPILER ${_tessaroll_target}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_tessaroll_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static programs: Wine then needs no libstdc++, libgcc or winpthread DLLs next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests run the programs through this wrapper (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
