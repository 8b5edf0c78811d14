# SPDX-License-Identifier: GPL-3.0-or-later
# Applies a patch from patches/juce/generated/ to a file that JUCE's tools write during
# the build, with `patch --fuzz=0`: a JUCE that writes the file differently stops the
# build, naming the patch, instead of shipping the file unchanged.
#   cmake -DPATCH=<file.patch> -DTARGET=<generated file> -P PatchGeneratedFile.cmake

find_program(TORKA_PATCH_PROGRAM patch REQUIRED)
execute_process(
    COMMAND "${TORKA_PATCH_PROGRAM}" --fuzz=0 --forward --batch --no-backup-if-mismatch --reject-file=- "${TARGET}" -i "${PATCH}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
    get_filename_component(name "${PATCH}" NAME)
    message(FATAL_ERROR "The JUCE patch ${name} does not apply to ${TARGET}, which this JUCE generated: "
        "bring the patch up to date by hand (see docs/architecture.md).\n${out}")
endif()
