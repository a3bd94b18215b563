# The Windows package: tessaroll.exe with exactly what it needs beside it on a clean Windows,
# packed as tessaroll-<VERSION>-win64.zip (`cmake --build --preset windows --target windows_zip`).
# Nothing in it depends on a file outside the zip but Windows' own DLLs; tests/windows checks that
# for every program and library in it, and that two packagings give the same bytes.

install(TARGETS tessaroll RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tessaroll.ico DESTINATION assets)

# Qt: the libraries and the plug-ins the program loads. Qt looks for plug-ins in folders
# named by their kind beside the program. The update check speaks HTTPS through libcurl (TLS by
# Windows' own Schannel) and asks WinHTTP for the proxy, so Qt Network is not needed.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QICOPlugin> DESTINATION imageformats)

# The toolkit's German texts (standard buttons, the overwrite question), from Debian's
# qt6-translations-l10n; the program looks for them in "translations" beside itself.
install(FILES ${TESSAROLL_QT_TRANSLATIONS}/qtbase_de.qm DESTINATION translations)

# Toolchain DLLs that the program imports, found by name below the toolchain's part.
function(tessaroll_install_toolchain_dll part pattern)
  file(GLOB found ${TESSAROLL_WINDOWS_PREFIX}/${part}/bin/${pattern}
                  ${TESSAROLL_WINDOWS_PREFIX}/${part}/lib/${pattern})
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one ${pattern} below ${TESSAROLL_WINDOWS_PREFIX}/${part}, "
                        "found: ${found}")
  endif()
  install(FILES ${found} DESTINATION .)
endfunction()

# ICU's common library, and ICU's stub data library: the case folding and UTF conversion that the
# program uses have their tables in the common library, and no ICU data file is ever opened.
tessaroll_install_toolchain_dll(icu-mingw "icuuc[0-9]*.dll")
tessaroll_install_toolchain_dll(icu-mingw "icudt[0-9]*.dll")
# libcurl, for the update check.
tessaroll_install_toolchain_dll(curl-mingw "libcurl*.dll")

# The MinGW runtime that the program, Qt, ICU and libcurl share: one copy of each, beside them.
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

# The release: the zip, installed into a folder of its own, stripped (Debian's MinGW runtime and
# the toolchain's libraries carry their symbols: libstdc++ alone 24 MB instead of 2 MB), every PE
# time stamp zero, signed where a certificate is given, with the licence texts and notices of
# every component (packaging/components.json) and the program's own notice; beside it its bill
# of materials and the sources archive. The SHA-256 of each is printed.
set(TESSAROLL_PACKAGE_NAME tessaroll-${PROJECT_VERSION}-win64)
set(TESSAROLL_PACKAGE ${PROJECT_BINARY_DIR}/${TESSAROLL_PACKAGE_NAME}.zip CACHE INTERNAL
    "The Windows package")
set(TESSAROLL_PACK_COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/pack-windows-zip.sh
    ${PROJECT_BINARY_DIR} ${TESSAROLL_PACKAGE_NAME} ${PROJECT_VERSION} ${CMAKE_STRIP}
    ${PROJECT_SOURCE_DIR} ${TESSAROLL_WINDOWS_PREFIX}
    CACHE INTERNAL "Packs the Windows release beside the zip file named last")
add_custom_target(windows_zip COMMAND ${TESSAROLL_PACK_COMMAND} ${TESSAROLL_PACKAGE}
                  DEPENDS tessaroll USES_TERMINAL
                  COMMENT "Packing ${TESSAROLL_PACKAGE_NAME}.zip, its bill of materials and sources")
