# What is installed besides the programs — the manual pages (docs/, compressed), the sample map
# directory (samples/) and share/doc/solmark-tools (README, copyright, changelog) — and the Debian
# package of it all: `cpack -G DEB` in a build directory makes solmark-tools_VERSION_ARCH.deb with
# /usr/bin/{mapdupe,sweeper,maptool}, the manual pages, /usr/share/solmark/samples and the
# documentation directory, clean for lintian. Package dependencies are worked out by dpkg-shlibdeps
# (dpkg-dev). cmake/debian holds the Debian changelog and the copyright file's frame.
find_program(SOLMARK_GZIP gzip REQUIRED)

# solmark_gzip(<target> <output dir> <files>...): <output dir>/<file name>.gz for each file, made
# with gzip -9n (best compression, no name or date: the same bytes on every build).
function(solmark_gzip target output_dir)
  set(outputs)
  foreach(source IN LISTS ARGN)
    get_filename_component(name ${source} NAME)
    set(output ${output_dir}/${name}.gz)
    add_custom_command(OUTPUT ${output}
                       COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${SOLMARK_GZIP} ${source} ${output}
                       DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

add_subdirectory(${PROJECT_SOURCE_DIR}/docs ${PROJECT_BINARY_DIR}/docs)
add_subdirectory(${PROJECT_SOURCE_DIR}/samples ${PROJECT_BINARY_DIR}/samples)

set(SOLMARK_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/solmark-tools)
set(SOLMARK_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)
solmark_gzip(solmark_changelog ${PROJECT_BINARY_DIR}/debian ${SOLMARK_DEBIAN_DIR}/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${SOLMARK_PACKAGE_DOCDIR})
install(FILES ${SOLMARK_DEBIAN_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME solmark-tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solmark-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Solmark tools team")
set(CPACK_PACKAGE_CONTACT "Solmark tools team <tools@solmark.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tidy directories of Solmark world maps")
# Each line of the long description within 80 columns (lintian), counting the leading space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "mapdupe finds map files MAPn.EGA that show the same view, lists each group\n"
    "best resolution and newest first, shows the maps full-screen in emulated\n"
    "16-colour EGA/VGA/SVGA graphics and retires the ones you drop. sweeper\n"
    "deletes data files SOLn.DAT whose map is gone. maptool makes new map files\n"
    "from a picture of the Earth. A sample map directory is included.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends is what the programs and the codec plug-in need (PNG and JPEG work is no option: export,
# report and make need it), Recommends what only the window and terminal plug-ins need (and
# xplanet-images, whose earth.jpg maptool make renders from unless given another picture): worked out
# by dpkg-shlibdeps at packaging time (cmake/PackageDepends.cmake), never from those two into Depends.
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
  "set(SOLMARK_PACKAGE_PROGRAMS \"$<TARGET_FILE:mapdupe>\" \"$<TARGET_FILE:sweeper>\" \"$<TARGET_FILE:maptool>\" \"$<TARGET_FILE:solmark-codec>\")\nset(SOLMARK_PACKAGE_PLUGINS${solmark_plugins})\n")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOLMARK_OBJCOPY ${CMAKE_OBJCOPY})

# The machine-readable copyright file: ours, the glyph table's licence (display/FONT-LICENSE, from
# its licence text on) and the sample maps'. Licence texts are DEP-5 continuation lines: a leading
# space, and " ." for an empty line.
file(READ ${PROJECT_SOURCE_DIR}/display/FONT-LICENSE font_licence)
string(FIND "${font_licence}" "SIL OPEN FONT LICENSE Version 1.1 -" ofl_start)
if(ofl_start LESS 0)
  message(FATAL_ERROR "display/FONT-LICENSE holds no licence text")
endif()
string(SUBSTRING "${font_licence}" ${ofl_start} -1 ofl_text)
string(STRIP "${ofl_text}" ofl_text)
string(REGEX REPLACE "[ \t]+\n" "\n" ofl_text "${ofl_text}")
string(REPLACE "\n" "\n " ofl_text " ${ofl_text}")
string(REPLACE "\n \n" "\n .\n" ofl_text "${ofl_text}")
string(REPLACE "\n \n" "\n .\n" ofl_text "${ofl_text}")  # the second of two empty lines in a row
set(SOLMARK_OFL_TEXT "${ofl_text}")
configure_file(${SOLMARK_DEBIAN_DIR}/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
# The package is made only from a build without the test seams, and its programs are tried for them.
set(CPACK_SOLMARK_TEST_SEAMS ${SOLMARK_TEST_SEAMS})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStrip.cmake ${CMAKE_CURRENT_LIST_DIR}/PackageSeamCheck.cmake)
include(CPack)
