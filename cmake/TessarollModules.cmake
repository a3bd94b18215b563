# One static library per module folder, linked in the layer order, so that the link graph is the
# layer graph:
#
#   app  ->  network  ->  inventory, discovery, export, update_check  ->  text, platform
#
# A module's headers are included as "<module>/<header>.h". Each module exposes only its own
# folder, through an include folder that holds nothing but a link to that module, so a file sees
# exactly the headers of the modules its target links: an include against the layers fails to
# build instead of passing by accident.

# Warnings are errors for our own targets only (not for third-party code built alongside).
# The compilers are GCC (Linux and MinGW-w64) and clang (the fuzz targets).
add_library(tessaroll_warnings INTERFACE)
target_compile_options(tessaroll_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                    -Wconversion -Wsign-conversion -Werror)
# GCC 12 reports false overlaps inside libstdc++'s std::string at -O2 and above (GCC bugs
# 105329 and 105651), in code that only appends to strings.
target_compile_options(tessaroll_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# tessaroll_include_folder(TARGET FOLDER SCOPE): makes "<FOLDER>/<header>.h" of this source tree
# reachable for TARGET (SCOPE PUBLIC or PRIVATE) and nothing else of it.
function(tessaroll_include_folder target folder scope)
  set(include_root ${PROJECT_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${include_root}/${folder})
    file(MAKE_DIRECTORY ${include_root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${include_root}/${folder} SYMBOLIC
         RESULT link_result)
    if(NOT link_result EQUAL 0)
      # Where links cannot be made (Windows without the right to make them), the build still
      # works, without the layer check.
      message(WARNING "No link for ${folder} (${link_result}): layer includes are not checked")
      set(include_root ${PROJECT_SOURCE_DIR})
    endif()
  endif()
  target_include_directories(${target} ${scope} ${include_root})
endfunction()

# tessaroll_module(NAME SOURCES...): the library tessaroll_NAME of the module folder NAME.
function(tessaroll_module name)
  add_library(tessaroll_${name} STATIC ${ARGN})
  tessaroll_include_folder(tessaroll_${name} ${name} PUBLIC)
  target_link_libraries(tessaroll_${name} PRIVATE tessaroll_warnings)
endfunction()

# tessaroll_pic_copy(NAME): tessaroll_NAME_pic, the sources of module NAME compiled once more as
# position-independent code, for a shared module to link. The program keeps its own copy, built
# as it was.
function(tessaroll_pic_copy name)
  set(target tessaroll_${name})
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${folder}/)
  add_library(${target}_pic STATIC EXCLUDE_FROM_ALL ${sources})
  set_target_properties(${target}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # The include folders and the libraries of the original.
  target_link_libraries(${target}_pic PUBLIC ${target} PRIVATE tessaroll_warnings)
endfunction()
