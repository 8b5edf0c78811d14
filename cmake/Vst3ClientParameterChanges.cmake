# SPDX-License-Identifier: GPL-3.0-or-later
# JUCE's VST3 client applies the host's parameter changes on the audio thread with
# setValueNotifyingHost, which tells every listener there: the parameter's and the
# processor's listener lists take locks, and the editor's attachments post messages.
# This patch, applied to the configure-time copy of the client (see
# PluginClientWithoutEagerDisplay.cmake), hands each change to the processor instead
# (source/wrapper/AudioThreadParameters.h): the value at once, the listeners on the
# message thread, with the client's own "this change came from the host" flag set so that
# its controller does not send the change back to the host as a user's edit. A parameter
# the processor does not own (JUCE's host bypass) goes the usual way. The edit names the
# text it expects; configuring fails when JUCE's file no longer has it exactly once.
#
# JUCE 7's client also copies each bus's channel mapping, which holds a std::vector, on
# every block: an allocation on the audio thread. JUCE 8 takes a reference there; with
# JUCE 7 the client includes a copy of juce_VST3Common.h that does the same.
#
#   torka_patch_vst3_client_parameter_changes(<copy of juce_audio_plugin_client>)

function(torka_patch_vst3_client_parameter_changes copy)
    set(common "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
    if(EXISTS "${common}")
        file(READ "${common}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        string(FIND "${text}" "            const auto mapping = map[busIndex];\n" copied)
        if(NOT copied EQUAL -1)
            string(REPLACE "            const auto mapping = map[busIndex];\n" "            const auto& mapping = map[busIndex]; // TORKA: no copy on the audio thread\n" text "${text}")
            file(WRITE "${copy}/../juce_audio_processors/format_types/juce_VST3Common.h" "${text}")
        endif()
    endif()

    # JUCE 7 keeps the client in VST3/juce_VST3_Wrapper.cpp, JUCE 8 in the module's own file.
    set(file "${copy}/VST3/juce_VST3_Wrapper.cpp")
    if(NOT EXISTS "${file}")
        set(file "${copy}/juce_audio_plugin_client_VST3.cpp")
    endif()
    file(READ "${file}" text)
    # JUCE writes this file with CRLF line ends.
    string(REPLACE "\r\n" "\n" text "${text}")

    set(anchor "                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))\n                        setValueAndNotifyIfChanged (*param, (float) change->value);\n")
    string(FIND "${text}" "${anchor}" first)
    string(FIND "${text}" "${anchor}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "JUCE's VST3 client (${file}) does not apply parameter changes where expected, "
            "so cmake/Vst3ClientParameterChanges.cmake cannot be applied: check it against this JUCE.")
    endif()
    set(replacement "                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))\n                        // TORKA: the listeners hear of it on the message thread\n                        hoa::wrapper::AudioThreadParameters::set (*pluginInstance, *param, (float) change->value, [] (AudioProcessorParameter& p)\n                        {\n                            const InParameterChangedCallbackSetter setter { inParameterChangedCallback };\n                            hoa::wrapper::AudioThreadParameters::notifyListeners (p);\n                        });\n")
    string(REPLACE "${anchor}" "${replacement}" text "${text}")

    # The header, at the top level after JUCE's own includes.
    set(anchor "\nnamespace juce\n{\n\nusing namespace Steinberg;\n")
    string(FIND "${text}" "${anchor}" first)
    string(FIND "${text}" "${anchor}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "JUCE's VST3 client (${file}) does not open its namespace where expected, "
            "so cmake/Vst3ClientParameterChanges.cmake cannot be applied: check it against this JUCE.")
    endif()
    string(REPLACE "${anchor}" "\n#include <wrapper/AudioThreadParameters.h> // TORKA\n${anchor}" text "${text}")
    file(WRITE "${file}" "${text}")
endfunction()
