# SPDX-License-Identifier: GPL-3.0-or-later
# The control-port patch applies to this JUCE's LV2 client, and refuses a client in which
# one of the lines it edits has changed, instead of building an LV2 without its ports.
#   cmake -DJUCE_MODULES_DIR=<modules> -DSOURCE_DIR=<project> -DWORK=<empty folder> -P check_lv2_client_patch.cmake
#   cmake ... -DONLY_APPLY=<copy> -P check_lv2_client_patch.cmake   (one attempt, for the check below)

include(${SOURCE_DIR}/cmake/Lv2ClientControlPorts.cmake)

if(ONLY_APPLY)
    torka_patch_lv2_client_control_ports("${ONLY_APPLY}")
    return()
endif()

function(copy_client to)
    file(REMOVE_RECURSE "${to}")
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${to}")
endfunction()

function(client_file dir out)
    set(file "${dir}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    if(NOT EXISTS "${file}")
        set(file "${dir}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
    endif()
    set(${out} "${file}" PARENT_SCOPE)
endfunction()

# As JUCE ships it: every edit lands.
copy_client("${WORK}/as-shipped")
torka_patch_lv2_client_control_ports("${WORK}/as-shipped/juce_audio_plugin_client")
client_file("${WORK}/as-shipped" patched)
file(READ "${patched}" text)
foreach(expected "hoa::lv2::ControlPorts controlPorts" "controlPorts.apply();" "controlPorts.stateRestored();"
        "hoa::lv2::controlPortsTurtle" "portWriter.idle();" "portWriter.portEvent")
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the patched client lacks '${expected}'")
    endif()
endforeach()

# A JUCE whose run() reads its input events differently: the patch must refuse it.
copy_client("${WORK}/changed")
client_file("${WORK}/changed" changed)
file(READ "${changed}" text)
string(REPLACE "ports.forEachInputEvent ([&] (const LV2_Atom_Event* event)" "ports.forEachInputEvent ([this] (const LV2_Atom_Event* event)" text "${text}")
file(WRITE "${changed}" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DONLY_APPLY=${WORK}/changed/juce_audio_plugin_client
        -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
    message(FATAL_ERROR "the patch applied to a client whose run() has changed")
endif()
string(FIND "${err}" "cannot be applied" said)
if(said EQUAL -1)
    message(FATAL_ERROR "the patch failed without saying why:\n${err}")
endif()
message(STATUS "ok: the patch applies to ${JUCE_MODULES_DIR} and refuses a changed client")
