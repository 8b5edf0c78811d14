# SPDX-License-Identifier: GPL-3.0-or-later
# The art tool draws exactly the pictures in resources/: run it into an empty folder and
# compare every picture it writes, byte for byte, with the committed one.
#   cmake -DART=torka-art -DRESOURCES=dir -DOUT=dir -P check_art.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${ART}" "${OUT}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "torka-art failed (${result}):\n${output}${errors}")
endif()

file(GLOB drawn RELATIVE "${OUT}" "${OUT}/*.png")
file(GLOB committed RELATIVE "${RESOURCES}" "${RESOURCES}/*.png")
# The background averaged down to the window's sizes is made from the background, not
# drawn; a GUI test keeps it equal to what the editor would make.
list(FILTER committed EXCLUDE REGEX "^Background_[0-9]+x[0-9]+\\.png$")
list(SORT drawn)
list(SORT committed)
if(NOT drawn STREQUAL committed)
    message(FATAL_ERROR "torka-art drew ${drawn}\nresources/ holds ${committed}")
endif()

set(differ "")
foreach(name IN LISTS drawn)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${name}" "${RESOURCES}/${name}" RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
        list(APPEND differ "${name}")
    endif()
endforeach()
if(differ)
    message(FATAL_ERROR "torka-art no longer draws the committed ${differ}: redraw resources/ (tools/art/README.md) "
                        "or mend the tool; what it drew is in ${OUT}")
endif()
list(LENGTH drawn count)
message(STATUS "torka-art drew the ${count} committed pictures byte for byte")
