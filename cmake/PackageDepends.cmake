# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes the Debian package: works out the
# package's Depends from what the programs and the codec plug-in need and its Recommends from what
# only the window and terminal plug-ins need (SDL2, libchafa and GLib), so that the package installs
# without any graphics library and the viewer falls back when one is missing. dpkg-shlibdeps
# (dpkg-dev) reads the built files named in CPACK_SOLMARK_DEPENDS_INPUTS (SOLMARK_PACKAGE_PROGRAMS,
# the programs and the codec plug-in; SOLMARK_PACKAGE_PLUGINS, the other two); CPACK_SOLMARK_RECOMMENDS
# holds what is recommended besides.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST); cpack reads this file without the project's policies
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_SOLMARK_DEPENDS_INPUTS})

find_program(SOLMARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT SOLMARK_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) is needed to work out the package's dependencies")
endif()

# solmark_shlibs_depends(<out> <file>...): the shlibs:Depends of the files, a list of entries
# ("libc6 (>= 2.34)", ...).
function(solmark_shlibs_depends out)
  set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
  file(MAKE_DIRECTORY ${work}/debian)
  file(TOUCH ${work}/debian/control)
  execute_process(COMMAND ${SOLMARK_DPKG_SHLIBDEPS} -O ${ARGN}
                  WORKING_DIRECTORY ${work}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
  endif()
  string(REGEX MATCH "shlibs:Depends=([^\n]*)" line "${output}")
  string(REPLACE ", " ";" entries "${CMAKE_MATCH_1}")
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

solmark_shlibs_depends(depends ${SOLMARK_PACKAGE_PROGRAMS})
set(depended_packages "")
foreach(entry IN LISTS depends)
  string(REGEX MATCH "^[^ ]+" package "${entry}")
  list(APPEND depended_packages ${package})
endforeach()

set(recommends ${CPACK_SOLMARK_RECOMMENDS})
if(SOLMARK_PACKAGE_PLUGINS)
  solmark_shlibs_depends(plugin_depends ${SOLMARK_PACKAGE_PLUGINS})
  foreach(entry IN LISTS plugin_depends)
    string(REGEX MATCH "^[^ ]+" package "${entry}")
    if(NOT package IN_LIST depended_packages)
      list(APPEND recommends "${entry}")
    endif()
  endforeach()
endif()

list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
