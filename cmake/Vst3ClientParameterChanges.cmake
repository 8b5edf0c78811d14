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

include(${CMAKE_CURRENT_LIST_DIR}/JuceClientEdit.cmake)

function(torka_patch_vst3_client_parameter_changes copy)
    set(common "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(mappingCopied "            const auto mapping = map[busIndex];\n")
    set(vst3Common "")
    if(EXISTS "${common}")
        file(READ "${common}" vst3Common)
        string(REPLACE "\r\n" "\n" vst3Common "${vst3Common}")
    endif()

    # JUCE 7 keeps the client in VST3/juce_VST3_Wrapper.cpp, JUCE 8 in the module's own file.
    set(file "${copy}/VST3/juce_VST3_Wrapper.cpp")
    if(NOT EXISTS "${file}")
        set(file "${copy}/juce_audio_plugin_client_VST3.cpp")
    endif()
    file(READ "${file}" text)
    # JUCE writes this file with CRLF line ends.
    string(REPLACE "\r\n" "\n" text "${text}")

    set(TORKA_CLIENT_FILE "${file}")
    set(TORKA_CLIENT_PATCH cmake/Vst3ClientParameterChanges.cmake)
    torka_client_edit(text
        "                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))\n                        setValueAndNotifyIfChanged (*param, (float) change->value);\n"
        "                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))\n                        // TORKA: the listeners hear of it on the message thread\n                        hoa::wrapper::AudioThreadParameters::set (*pluginInstance, *param, (float) change->value, [] (AudioProcessorParameter& p)\n                        {\n                            const InParameterChangedCallbackSetter setter { inParameterChangedCallback };\n                            hoa::wrapper::AudioThreadParameters::notifyListeners (p);\n                        });\n")
    # The copy of juce_VST3Common.h goes by a name of its own, so that the client's text
    # changes with it (a header of the same name earlier on the include path would leave
    # the text as it was, and a compiler cache would not see the difference).
    string(FIND "${vst3Common}" "${mappingCopied}" copied)
    if(NOT copied EQUAL -1)
        string(REPLACE "${mappingCopied}" "            const auto& mapping = map[busIndex]; // TORKA: no copy on the audio thread\n"
            vst3Common "${vst3Common}")
        file(WRITE "${copy}/../torka_juce_VST3Common.h" "${vst3Common}")
        torka_client_edit(text
            "#include <juce_audio_processors/format_types/juce_VST3Common.h>\n"
            "#include <torka_juce_VST3Common.h> // TORKA: JUCE's, without a copy per block\n")
    endif()

    # The header, at the top level after JUCE's own includes.
    torka_client_edit(text
        "\nnamespace juce\n{\n\nusing namespace Steinberg;\n"
        "\n#include <wrapper/AudioThreadParameters.h> // TORKA\n\nnamespace juce\n{\n\nusing namespace Steinberg;\n")
    file(WRITE "${file}" "${text}")
endfunction()
