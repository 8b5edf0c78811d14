# SPDX-License-Identifier: GPL-3.0-or-later
# Writes torka's man page from what `torka --help` and `torka help COMMAND` print, so
# the page and the help never disagree.
#   cmake [-DRUN=emulator] -DTORKA=path/to/torka -DOUT=torka.1 -DVERSION=x.y.z -DCOMMANDS="render;plot" -P ManPage.cmake
foreach(var TORKA OUT VERSION COMMANDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ManPage.cmake needs -D${var}=...")
    endif()
endforeach()

# A help text as a preformatted roff block: lines that roff would read as requests are
# escaped, and so are backslashes.
function(preformatted text result)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(${result} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

function(help_of result)
    execute_process(COMMAND ${RUN} ${TORKA} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "`torka ${ARGN}` failed (${status})")
    endif()
    preformatted("${text}" text)
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# CMake takes SOURCE_DATE_EPOCH when it is set (package builds), so the page is reproducible.
string(TIMESTAMP date "%Y-%m-%d" UTC)

help_of(overview --help)
set(page ".TH TORKA 1 \"${date}\" \"torka ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\ntorka \\- render audio files through the TORKA audio effect, offline\n")
string(APPEND page ".SH SYNOPSIS\n.B torka\n.I COMMAND\n[\\fIOPTIONS\\fR]\n")
string(APPEND page ".SH DESCRIPTION\n${overview}")
string(APPEND page ".SH COMMANDS\n")
foreach(command ${COMMANDS})
    help_of(text help ${command})
    string(APPEND page ".SS ${command}\n${text}")
endforeach()
string(APPEND page ".SH SEE ALSO\n.BR torka-standalone (1)\n")
file(WRITE "${OUT}" "${page}")
