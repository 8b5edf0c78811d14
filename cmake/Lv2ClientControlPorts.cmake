# SPDX-License-Identifier: GPL-3.0-or-later
# JUCE's LV2 client publishes a plug-in's parameters only as patch properties (patch:writable
# and patch:Set messages). Hosts that drive plug-ins through control ports (jalv's console
# and -c, lilv's port API, headless and embedded hosts) cannot set them. This patch, applied
# to the configure-time copy of the client (see PluginClientWithoutEagerDisplay.cmake),
# hands TORKA's parameters to source/wrapper/Lv2ControlPorts.h, which makes each an input
# control port after JUCE's own ports:
#   - dsp.ttl describes the ports and no longer lists the parameters as patch properties;
#   - run() applies a port when its value changes (ControlPorts::apply), and stops echoing
#     those parameters as patch:Set messages;
#   - a restored state tells the ports to take the restored values as they are;
#   - the editor's UI writes every parameter change to its port (PortWriter).
# Each edit names the text it expects; configuring fails when JUCE's file no longer has it
# exactly once, so a new JUCE is checked by hand before it is used.
#
#   torka_patch_lv2_client_control_ports(<copy of juce_audio_plugin_client>)

include(${CMAKE_CURRENT_LIST_DIR}/JuceClientEdit.cmake)

function(torka_patch_lv2_client_control_ports copy)
    # JUCE 7 keeps the client in LV2/juce_LV2_Client.cpp, JUCE 8 in the module's own file.
    set(file "${copy}/LV2/juce_LV2_Client.cpp")
    if(NOT EXISTS "${file}")
        set(file "${copy}/juce_audio_plugin_client_LV2.cpp")
    endif()
    set(TORKA_CLIENT_FILE "${file}")
    set(TORKA_CLIENT_PATCH cmake/Lv2ClientControlPorts.cmake)
    file(READ "${file}" text)

    torka_client_edit(text
        "#define JUCE_TURTLE_RECALL_URI"
        "#include <wrapper/Lv2ControlPorts.h> // TORKA: the parameters as control ports\n\n#define JUCE_TURTLE_RECALL_URI")

    # Where the ports start, for the plug-in, its Turtle and its UI alike.
    torka_client_edit(text
        "    int numInputs, numOutputs;\n};\n"
        "    int numInputs, numOutputs;\n};\n\nstatic uint32_t getFirstParameterPortIndex (const AudioProcessor& p)\n{\n    return (uint32_t) PortIndices (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()).getPortIndexFor (PortKind::enabledInput) + 1;\n}\n")

    # The plug-in instance.
    torka_client_edit(text
        "    ParameterStorage parameters { *processor, mapFeature };\n"
        "    ParameterStorage parameters { *processor, mapFeature };\n    hoa::lv2::ControlPorts controlPorts { *processor };\n")
    torka_client_edit(text
        "        ports.connect ((int) port, data);\n"
        "        if (! controlPorts.connect (port, getFirstParameterPortIndex (*processor), data))\n            ports.connect ((int) port, data);\n")
    # The ports first, so that a patch:Set in the same block (1.2's way) still lands.
    torka_client_edit(text
        "        ports.forEachInputEvent ([&] (const LV2_Atom_Event* event)\n"
        "        controlPorts.apply();\n\n        ports.forEachInputEvent ([&] (const LV2_Atom_Event* event)\n")
    torka_client_edit(text
        "            if (options.parameterValue)\n"
        "            if (options.parameterValue && ! controlPorts.isPort (param.getParameterIndex()))\n")
    torka_client_edit(text
        "        processor->setStateInformation (block.getData(), (int) block.getSize());\n"
        "        processor->setStateInformation (block.getData(), (int) block.getSize());\n        controlPorts.stateRestored();\n")

    # dsp.ttl: no patch properties for parameters with ports, and the ports after JUCE's.
    torka_client_edit(text
        "        visitAllParameters (groupsAndSymbols, parameterVisitor);\n"
        "        visitAllParameters (groupsAndSymbols, [&] (const String& group, const AudioProcessorParameter& param)\n        {\n            if (! hoa::lv2::hasControlPort (param))\n                parameterVisitor (group, param);\n        });\n")
    torka_client_edit(text
        "        if (legacyParameters.size() != 0)\n"
        "        if (hoa::lv2::countPatchParameters (legacyParameters) != 0)\n")
    torka_client_edit(text
        "                for (const auto* param : legacyParameters)\n                {\n"
        "                for (const auto* param : legacyParameters)\n                {\n                    if (hoa::lv2::hasControlPort (*param))\n                        continue;\n\n")
    torka_client_edit(text
        "              \"\\t] ;\\n\"\n              \"\\topts:supportedOption\\n\"\n              \"\\t\\tbufs:maxBlockLength .\\n\";\n"
        "              \"\\t]\" << hoa::lv2::controlPortsTurtle (proc, getFirstParameterPortIndex (proc)) << \" ;\\n\"\n              \"\\topts:supportedOption\\n\"\n              \"\\t\\tbufs:maxBlockLength .\\n\";\n")

    # The UI.
    torka_client_edit(text
        "    std::unique_ptr<AudioProcessorEditor> editor;\n"
        "    std::unique_ptr<AudioProcessorEditor> editor;\n    hoa::lv2::PortWriter portWriter { editor != nullptr ? &editor->processor : nullptr,\n                                      editor != nullptr ? getFirstParameterPortIndex (editor->processor) : 0,\n                                      writeFunction, controller };\n")
    torka_client_edit(text
        "    void portEvent (uint32_t, uint32_t, uint32_t, const void*) {}\n"
        "    void portEvent (uint32_t index, uint32_t size, uint32_t protocol, const void* buffer)\n    {\n        portWriter.portEvent (index, size, protocol, buffer);\n    }\n")
    torka_client_edit(text
        "    void idleCallback()\n    {\n"
        "    void idleCallback()\n    {\n        processHostEvents();\n        portWriter.idle();\n    }\n\n    void processHostEvents()\n    {\n")

    file(WRITE "${file}" "${text}")
endfunction()
