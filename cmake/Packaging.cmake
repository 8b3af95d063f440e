# What is installed besides the programs — the manual pages (docs/) and the sample map directory
# (samples/) — and the Debian package of it all: `cpack -G DEB` in a build directory makes
# solmark-tools_VERSION_ARCH.deb with /usr/bin/{mapdupe,sweeper,maptool}, the manual pages and
# /usr/share/solmark/samples. Package dependencies are worked out by dpkg-shlibdeps (dpkg-dev).
add_subdirectory(${PROJECT_SOURCE_DIR}/docs ${PROJECT_BINARY_DIR}/docs)
add_subdirectory(${PROJECT_SOURCE_DIR}/samples ${PROJECT_BINARY_DIR}/samples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solmark-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Solmark tools team")
set(CPACK_PACKAGE_CONTACT "Solmark tools team <tools@solmark.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tidy directories of Solmark world maps")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "mapdupe finds map files MAPn.EGA that show the same view, lists each group best resolution\n"
    "and newest first, shows the maps full-screen in emulated 16-colour EGA/VGA/SVGA graphics and\n"
    "retires the ones you drop. sweeper deletes data files SOLn.DAT whose map is gone. maptool\n"
    "makes new map files from a picture of the Earth. A sample map directory is included.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends is what the programs need, Recommends what only the window and terminal plug-ins need (and
# xplanet-images, whose earth.jpg maptool make renders from unless given another picture): worked out
# by dpkg-shlibdeps at packaging time (cmake/PackageDepends.cmake), never from the plug-ins into Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_SOLMARK_RECOMMENDS xplanet-images)
set(CPACK_SOLMARK_DEPENDS_INPUTS ${PROJECT_BINARY_DIR}/PackageDependsInputs.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageDepends.cmake)
set(solmark_plugins "")
foreach(plugin IN ITEMS solmark-window solmark-terminal)
  if(TARGET ${plugin})
    string(APPEND solmark_plugins " \"$<TARGET_FILE:${plugin}>\"")
  endif()
endforeach()
file(GENERATE OUTPUT ${CPACK_SOLMARK_DEPENDS_INPUTS} CONTENT
  "set(SOLMARK_PACKAGE_PROGRAMS \"$<TARGET_FILE:mapdupe>\" \"$<TARGET_FILE:sweeper>\" \"$<TARGET_FILE:maptool>\")\nset(SOLMARK_PACKAGE_PLUGINS${solmark_plugins})\n")
set(CPACK_STRIP_FILES ON)
include(CPack)
