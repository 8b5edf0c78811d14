# SPDX-License-Identifier: GPL-3.0-or-later
# On Linux, JUCE's VST3 and LV2 wrappers start a message thread whose first act is to open
# the X display (XWindowSystem::getInstance), as soon as an instance is created, editor or
# not, and with DISPLAY unset they try ":0". An audio-only host (a server, a headless
# renderer) then depends on whatever X server happens to run there, and dies with it.
# The wrappers are compiled from a copy of the plug-in client module in which that thread
# leaves X alone: the display is opened when a window first needs it, on the thread that
# makes the window, as JUCE does for every window.
#
#   torka_use_plugin_client_without_eager_display(Torka VST3 LV2)

function(torka_use_plugin_client_without_eager_display plugin)
    set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(copy "${CMAKE_BINARY_DIR}/juce-plugin-client")
    file(REMOVE_RECURSE "${copy}")
    file(COPY "${original}" DESTINATION "${copy}")

    # JUCE 7 keeps the thread in utility/, JUCE 8 in detail/.
    file(GLOB header "${copy}/juce_audio_plugin_client/*/juce_LinuxMessageThread.h")
    if(NOT header)
        message(FATAL_ERROR "juce_LinuxMessageThread.h not found in ${original}: check the display patch against this JUCE")
    endif()
    file(READ "${header}" text)
    set(eager "        XWindowSystem::getInstance();\n")
    string(FIND "${text}" "${eager}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${header} no longer opens the display where expected: check the display patch against this JUCE")
    endif()
    string(REPLACE "${eager}" "" text "${text}")
    file(WRITE "${header}" "${text}")

    # The VST3 client hands the host's parameter changes to the processor.
    if("VST3" IN_LIST ARGN)
        include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Vst3ClientParameterChanges.cmake)
        torka_patch_vst3_client_parameter_changes("${copy}/juce_audio_plugin_client")
    endif()

    # The LV2 client also gets TORKA's parameters as control ports.
    if("LV2" IN_LIST ARGN)
        include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Lv2ClientControlPorts.cmake)
        torka_patch_lv2_client_control_ports("${copy}/juce_audio_plugin_client")
    endif()

    foreach(format IN LISTS ARGN)
        if(NOT TARGET ${plugin}_${format})
            continue()
        endif()
        get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${original}/" "${copy}/juce_audio_plugin_client/")
        set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
        # The wrappers' own <juce_audio_plugin_client/...> includes find the copy first.
        target_include_directories(${plugin}_${format} BEFORE PRIVATE "${copy}")
    endforeach()
endfunction()
