# SPDX-License-Identifier: GPL-3.0-or-later
# The VST3 and LV2 are built from a copy of JUCE's plug-in client module with the patches
# in patches/juce/ applied, in the order of their names, each with `patch --fuzz=0`: a
# patch that no longer applies exactly stops configuring and names itself, so a new JUCE
# is checked by hand before it is used. A patch with a line "JUCE: 7" applies to JUCE 7
# only. The patches are written against JUCE 7.0.5; JUCE 8 keeps the same code under other
# file names, which are substituted.
#
#   torka_apply_juce_patches(Torka VST3 LV2)
#   torka_patch_juce_client(<copy> <modules dir> <JUCE version>)   (also in script mode)

set(TORKA_JUCE_PATCHES_DIR "${CMAKE_CURRENT_LIST_DIR}/../patches/juce")

function(torka_patch_juce_client copy modules version)
    find_program(TORKA_PATCH_PROGRAM patch REQUIRED)
    set(original "${modules}/juce_audio_plugin_client")
    file(REMOVE_RECURSE "${copy}")
    file(COPY "${original}" DESTINATION "${copy}")
    # JUCE's header that the VST3 client includes, copied beside the module so that a
    # patch can change it under a name of its own.
    set(common "${modules}/juce_audio_processors/format_types/juce_VST3Common.h")
    if(EXISTS "${common}")
        file(COPY "${common}" DESTINATION "${copy}")
        file(RENAME "${copy}/juce_VST3Common.h" "${copy}/torka_juce_VST3Common.h")
    endif()

    string(REGEX MATCH "^[0-9]+" major "${version}")
    if(major GREATER_EQUAL 8)
        set(renames
            "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp" "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
            "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" "juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
            "juce_audio_plugin_client/utility/juce_LinuxMessageThread.h" "juce_audio_plugin_client/detail/juce_LinuxMessageThread.h")
    endif()

    file(GLOB patches "${TORKA_JUCE_PATCHES_DIR}/*.patch")
    list(SORT patches)
    foreach(patchFile IN LISTS patches)
        get_filename_component(name "${patchFile}" NAME)
        file(READ "${patchFile}" text)
        if(text MATCHES "\nJUCE: ([0-9]+)\n" AND NOT CMAKE_MATCH_1 STREQUAL major)
            message(STATUS "JUCE patch ${name}: not for JUCE ${version}")
            continue()
        endif()
        list(LENGTH renames count)
        if(count GREATER 0)
            math(EXPR last "${count} - 2")
            foreach(i RANGE 0 ${last} 2)
                math(EXPR j "${i} + 1")
                list(GET renames ${i} from)
                list(GET renames ${j} to)
                string(REPLACE " a/${from}" " a/${to}" text "${text}")
                string(REPLACE " b/${from}" " b/${to}" text "${text}")
            endforeach()
        endif()

        # Debian's JUCE has CRLF files among LF ones; the patches are written against LF.
        string(REGEX MATCHALL "\n\\+\\+\\+ b/[^\n]+" targets "${text}")
        foreach(target IN LISTS targets)
            string(REGEX REPLACE "^\n\\+\\+\\+ b/" "" target "${target}")
            if(EXISTS "${copy}/${target}")
                file(READ "${copy}/${target}" body)
                string(REPLACE "\r\n" "\n" body "${body}")
                file(WRITE "${copy}/${target}" "${body}")
            endif()
        endforeach()

        set(applied "${copy}.${name}")
        file(WRITE "${applied}" "${text}")
        execute_process(
            COMMAND "${TORKA_PATCH_PROGRAM}" -p1 --fuzz=0 --forward --batch --no-backup-if-mismatch -d "${copy}" -i "${applied}"
            RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
        file(REMOVE "${applied}")
        if(failed)
            message(FATAL_ERROR "The JUCE patch ${name} does not apply to JUCE ${version} "
                "(${modules}): bring it up to date by hand (see docs/architecture.md).\n${out}")
        endif()
        message(STATUS "JUCE patch ${name}: applied")
    endforeach()
endfunction()

function(torka_apply_juce_patches plugin)
    set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(copy "${CMAKE_BINARY_DIR}/juce-plugin-client")
    torka_patch_juce_client("${copy}" "${JUCE_MODULES_DIR}" "${JUCE_VERSION}")
    file(GLOB patches "${TORKA_JUCE_PATCHES_DIR}/*.patch")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    foreach(format IN LISTS ARGN)
        if(NOT TARGET ${plugin}_${format})
            continue()
        endif()
        get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${original}/" "${copy}/juce_audio_plugin_client/")
        set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
        # The clients' own <juce_audio_plugin_client/...> includes find the copy first.
        target_include_directories(${plugin}_${format} BEFORE PRIVATE "${copy}")
    endforeach()
endfunction()
