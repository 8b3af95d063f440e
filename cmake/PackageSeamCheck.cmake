# Run by cpack before it makes the package, on the programs staged for it (CPACK_PRE_BUILD_SCRIPTS):
# the package never carries the test seams. A build configured with SOLMARK_TEST_SEAMS is refused
# outright; otherwise each staged program is run, in an empty scratch directory, with a fault plan
# that does not parse, a trace file and a memory figure. A program with the seams would end at once
# with status 10 and keep the trace; one without them runs as usual, and so the package is made.
if(CPACK_SOLMARK_TEST_SEAMS)
  message(FATAL_ERROR
    "This build has the test seams compiled in (SOLMARK_TEST_SEAMS=ON); the package is made only from "
    "a build configured with -DSOLMARK_TEST_SEAMS=OFF.")
endif()

set(bin "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")
set(scratch "${CPACK_TOPLEVEL_DIRECTORY}/seam-check")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}/maps")
foreach(run "maptool;--version" "mapdupe;go" "sweeper;go")
  list(POP_FRONT run program)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOLMARK_FAULT=no-such-point:1:5 "SOLMARK_FAULT_TRACE=${scratch}/trace"
            SOLMARK_LARGEST_FREE_BLOCK=0 MAPDUPE_DISPLAY=none "${bin}/${program}" ${run}
    WORKING_DIRECTORY "${scratch}/maps"
    INPUT_FILE /dev/null
    OUTPUT_QUIET
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0 OR EXISTS "${scratch}/trace")
    message(FATAL_ERROR "${program} of the package honours the test seams or does not run "
                        "(status ${status}): ${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
message(STATUS "The packaged programs ignore the test seams.")
