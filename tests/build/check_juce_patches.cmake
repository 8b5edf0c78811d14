# SPDX-License-Identifier: GPL-3.0-or-later
# The patches in patches/juce/ apply to this JUCE, and a JUCE whose client has changed
# where a patch edits it stops configuring with that patch's name, instead of building a
# plug-in without the change.
#   cmake -DJUCE_MODULES_DIR=<modules> -DJUCE_VERSION=<version> -DSOURCE_DIR=<project> -DWORK=<empty folder> -P check_juce_patches.cmake
#   cmake ... -DONLY_APPLY=<modules> -P check_juce_patches.cmake   (one attempt, for the check below)

include(${SOURCE_DIR}/cmake/JucePatches.cmake)

# JUCE 7 keeps the LV2 client in LV2/, JUCE 8 in the module's own LV2 source file.
function(lv2_client dir out)
    set(file "${dir}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    if(NOT EXISTS "${file}")
        set(file "${dir}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
    endif()
    set(${out} "${file}" PARENT_SCOPE)
endfunction()

if(ONLY_APPLY)
    torka_patch_juce_client("${WORK}/changed-copy" "${ONLY_APPLY}" "${JUCE_VERSION}")
    return()
endif()

# As JUCE ships it: every patch lands, the LV2 client's run() among them.
torka_patch_juce_client("${WORK}/as-shipped" "${JUCE_MODULES_DIR}" "${JUCE_VERSION}")
lv2_client("${WORK}/as-shipped" lv2Client)
file(READ "${lv2Client}" text)
string(FIND "${text}" "controlPorts.apply();" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the patched LV2 client does not apply its control ports")
endif()

# A JUCE whose LV2 run() reads its input events differently: the control-port patch
# edits the line before it and must refuse.
set(changed "${WORK}/changed-modules")
file(REMOVE_RECURSE "${changed}")
file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${changed}")
set(common "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
if(EXISTS "${common}")
    file(COPY "${common}" DESTINATION "${changed}/juce_audio_processors/format_types")
endif()
lv2_client("${changed}" changedClient)
file(READ "${changedClient}" text)
set(line "ports.forEachInputEvent ([&] (const LV2_Atom_Event* event)")
string(FIND "${text}" "${line}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "this JUCE's LV2 client has no '${line}': choose another line for this check")
endif()
string(REPLACE "${line}" "ports.forEachInputEvent ([this] (const LV2_Atom_Event* event)" text "${text}")
file(WRITE "${changedClient}" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${WORK} -DJUCE_VERSION=${JUCE_VERSION}
        -DONLY_APPLY=${changed} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
    message(FATAL_ERROR "the patches applied to a client whose run() has changed")
endif()
string(FIND "${err}" "0004-lv2-parameters-as-control-ports.patch does not apply" said)
if(said EQUAL -1)
    message(FATAL_ERROR "configuring failed without naming the patch:\n${err}")
endif()
message(STATUS "ok: the patches apply to ${JUCE_MODULES_DIR} and one refuses a changed client, by name")
