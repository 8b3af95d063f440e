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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# maptool make renders from xplanet-images' earth.jpg unless given another picture.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xplanet-images)
set(CPACK_STRIP_FILES ON)
# The package is made only from a build without the test seams, and its programs are tried for them.
set(CPACK_SOLMARK_TEST_SEAMS ${SOLMARK_TEST_SEAMS})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageSeamCheck.cmake)
include(CPack)
