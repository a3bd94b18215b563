# The Windows package: tessaroll.exe with exactly what it needs beside it on a clean Windows,
# packed as tessaroll-<VERSION>-win64.zip (`cmake --build --preset windows --target package`).
# Nothing in it depends on a file outside the zip but Windows' own DLLs; tests/windows/package
# checks that for every program and library in it.

install(TARGETS tessaroll RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tessaroll.ico DESTINATION assets)

# Qt: the three libraries and the plug-ins the program loads. Qt looks for plug-ins in folders
# named by their kind beside the program. The update check speaks HTTPS through libcurl (TLS by
# Windows' own Schannel) and asks WinHTTP for the proxy, so Qt Network is not needed.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QICOPlugin> DESTINATION imageformats)

# libcurl, built by the toolchain script from Debian's curl source.
find_package(CURL REQUIRED)
install(FILES $<TARGET_FILE:CURL::libcurl> DESTINATION .)

# The toolkit's German texts (standard buttons, the overwrite question), from Debian's
# qt6-translations-l10n; the program looks for them in "translations" beside itself.
install(FILES ${TESSAROLL_QT_TRANSLATIONS}/qtbase_de.qm DESTINATION translations)

# ICU's common library and its data library.
file(GLOB icu_libraries ${TESSAROLL_WINDOWS_PREFIX}/icu-mingw/bin/icuuc[0-9]*.dll
                        ${TESSAROLL_WINDOWS_PREFIX}/icu-mingw/lib/icuuc[0-9]*.dll
                        ${TESSAROLL_WINDOWS_PREFIX}/icu-mingw/bin/icudt[0-9]*.dll
                        ${TESSAROLL_WINDOWS_PREFIX}/icu-mingw/lib/icudt[0-9]*.dll)
list(LENGTH icu_libraries icu_count)
if(NOT icu_count EQUAL 2)
  message(FATAL_ERROR "Expected icuuc and icudt DLLs below ${TESSAROLL_WINDOWS_PREFIX}/icu-mingw, "
                      "found: ${icu_libraries}")
endif()
install(FILES ${icu_libraries} DESTINATION .)

# The MinGW runtime that the program, Qt and ICU share: one copy of each, beside them.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime_path}")
    # The compiler knows only its own libraries; winpthread lives with the target's.
    list(GET CMAKE_FIND_ROOT_PATH 0 target_root)
    set(runtime_path ${target_root}/lib/${runtime})
  endif()
  if(NOT EXISTS "${runtime_path}")
    message(FATAL_ERROR "MinGW runtime ${runtime} not found")
  endif()
  install(FILES ${runtime_path} DESTINATION .)
endforeach()

# Debian's MinGW runtime and the toolchain's Qt and ICU carry their symbols (libstdc++ alone
# 24 MB instead of 2 MB); users need none of them.
install(CODE "
  file(GLOB_RECURSE binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\"
                             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\")
  foreach(binary \${binaries})
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${binary}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tessaroll)
set(CPACK_PACKAGE_VENDOR "Velmora Software")
set(CPACK_PACKAGE_FILE_NAME tessaroll-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
