# Run by `cmake --install` (and so by cpack): writes the desktop entry with the program's path under the prefix of
# this installation, which is known only now. Expects quarnel_template, quarnel_app_id, quarnel_bindir,
# quarnel_datadir and quarnel_work to be set.
if(IS_ABSOLUTE "${quarnel_bindir}")
    set(program "${quarnel_bindir}/quarnel")
else()
    set(program "${CMAKE_INSTALL_PREFIX}/${quarnel_bindir}/quarnel")
endif()
# A desktop entry's values hold no control characters, escaped or not.
foreach(code RANGE 1 31)
    string(ASCII ${code} character)
    string(FIND "${program}" "${character}" found)
    if(found GREATER -1)
        message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a control character: ${program}")
    endif()
endforeach()
# Exec quotes its argument; inside the quotes ", `, $ and \ take a backslash.
string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" quoted "${program}")
# The value is also a string, whose own escape doubles every backslash; and a % would start a field code.
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(quarnel_exec "\"${quoted}\"")
# GLib's launchers look for the program of an Exec line before they expand its %%, and so miss a program whose path
# holds a %; the program env, found on every system, does not.
string(FIND "${program}" "%" percent)
if(percent GREATER -1)
    set(quarnel_exec "/usr/bin/env ${quarnel_exec}")
endif()

# A folder per destination: two installations from one build folder at once (a package and a test) do not meet.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${quarnel_work}/entry-${destination}/${quarnel_app_id}.desktop")
configure_file("${quarnel_template}" "${entry}" @ONLY)
if(IS_ABSOLUTE "${quarnel_datadir}")
    set(applications "${quarnel_datadir}/applications")
else()
    set(applications "${CMAKE_INSTALL_PREFIX}/${quarnel_datadir}/applications")
endif()
file(INSTALL "${entry}" DESTINATION "${applications}")
