# Run by cpack before it makes the package, on the files staged for it (CPACK_PRE_BUILD_SCRIPTS),
# after they were stripped of their symbols (CPACK_STRIP_FILES): the `.comment` section, the
# compilers' version strings that the start-up files bring along, is removed from every program and
# plug-in as well, as Debian's own packages are stripped.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46" OR IS_SYMLINK "${file}")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_SOLMARK_OBJCOPY}" --remove-section=.comment "${file}"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy could not remove .comment from ${file}: ${errors}")
  endif()
endforeach()
