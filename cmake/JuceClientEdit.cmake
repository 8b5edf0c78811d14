# SPDX-License-Identifier: GPL-3.0-or-later
# One edit of a patch to the configure-time copy of a JUCE plug-in client: replaces the
# one place of `anchor` in the text held in `var`. Configuring stops when the client's
# file (TORKA_CLIENT_FILE) does not have the text exactly once, naming the patch
# (TORKA_CLIENT_PATCH), so a new JUCE is checked by hand before it is used.
#
#   torka_client_edit(<var> <anchor> <replacement>)

function(torka_client_edit var anchor replacement)
    string(FIND "${${var}}" "${anchor}" first)
    string(FIND "${${var}}" "${anchor}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        string(REPLACE "\n" "\\n" shown "${anchor}")
        message(FATAL_ERROR "JUCE's plug-in client (${TORKA_CLIENT_FILE}) does not have this text exactly once, "
            "so the patch ${TORKA_CLIENT_PATCH} cannot be applied: check it against this JUCE.\n"
            "Expected: ${shown}")
    endif()
    string(REPLACE "${anchor}" "${replacement}" result "${${var}}")
    set(${var} "${result}" PARENT_SCOPE)
endfunction()
