# SPDX-License-Identifier: GPL-3.0-or-later
# JUCE's generated BinaryData::getNamedResourceOriginalFilename hands its argument to
# strcmp unchecked, so a null name would crash; this adds the missing check after the
# table is generated. Nothing to do if the generated code already has it; any other form
# stops the build, so that a JUCE that writes the function differently is looked at
# rather than shipped unguarded.
#   cmake -DSOURCE=<BinaryData1.cpp> -P GuardResourceLookup.cmake

file(READ "${SOURCE}" text)
set(signature "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n")
set(guard "    if (resourceNameUTF8 == nullptr)\n        return nullptr;\n\n")

string(FIND "${text}" "${signature}${guard}" guarded)
string(FIND "${text}" "${signature}" found)
if(NOT guarded EQUAL -1)
    return()
endif()
if(found EQUAL -1)
    message(FATAL_ERROR "GuardResourceLookup: ${SOURCE} does not define getNamedResourceOriginalFilename "
        "in the form this script knows, guarded or not. Check whether the generated lookup accepts a "
        "null name and update cmake/GuardResourceLookup.cmake to match.")
endif()
string(REPLACE "${signature}" "${signature}${guard}" text "${text}")
file(WRITE "${SOURCE}" "${text}")
