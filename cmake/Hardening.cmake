# The distribution's hardening flags for every program and plug-in: fortified functions, the stack
# protector, position-independent executables, a read-only relocation table bound at start-up
# (relro, bindnow). Taken from `dpkg-buildflags` with every hardening feature on where it exists
# (Debian and its derivatives), else the same set spelt out here; only the hardening flags are taken
# from it, never its optimisation, debug or path-mapping flags. Off by default in sanitizer and fuzz builds
# (fortified functions hide calls from the sanitizers' interceptors).
if(SOLMARK_SANITIZE OR SOLMARK_FUZZ)
  set(solmark_hardening_default OFF)
else()
  set(solmark_hardening_default ON)
endif()
option(SOLMARK_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)"
       ${solmark_hardening_default})
if(NOT SOLMARK_HARDENING)
  return()
endif()

set(solmark_hardening_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
    -Werror=format-security)
set(solmark_hardening_link -Wl,-z,relro -Wl,-z,now)
find_program(SOLMARK_DPKG_BUILDFLAGS dpkg-buildflags)
if(SOLMARK_DPKG_BUILDFLAGS)
  # solmark_buildflags(<out> <variable> <pattern>): the words of `dpkg-buildflags --get <variable>`
  # that match <pattern>.
  function(solmark_buildflags out variable pattern)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${SOLMARK_DPKG_BUILDFLAGS} --get ${variable}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags INCLUDE REGEX "${pattern}")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  set(hardening_words
      "^(-[DU]_FORTIFY_SOURCE.*|-fstack-protector.*|-fstack-clash-protection|-fcf-protection.*|-mbranch-protection=.*|-Wformat.*|-Werror=format-security)$")
  solmark_buildflags(cppflags CPPFLAGS "${hardening_words}")
  solmark_buildflags(cxxflags CXXFLAGS "${hardening_words}")
  solmark_buildflags(solmark_hardening_link LDFLAGS "^-Wl,-z,.*$")
  set(solmark_hardening_compile ${cppflags} ${cxxflags})
endif()

# Fortified functions need optimisation (glibc warns without it): not in a Debug build.
foreach(flag IN LISTS solmark_hardening_compile)
  if(flag MATCHES "_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(${solmark_hardening_link})

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Hardening: ${solmark_hardening_compile} ${solmark_hardening_link}, PIE")
