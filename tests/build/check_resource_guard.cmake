# SPDX-License-Identifier: GPL-3.0-or-later
# The build step that guards the generated resource lookup: it adds the null check to the
# form JUCE 7 writes, leaves an already guarded one alone, and stops the build on any other.
#   cmake -DSCRIPT=<GuardResourceLookup.cmake> -DWORK=<scratch folder> -P check_resource_guard.cmake

set(head "namespace BinaryData\n{\nconst char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n")
set(signature "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n")
set(guard "    if (resourceNameUTF8 == nullptr)\n        return nullptr;\n\n")
set(body "    for (unsigned int i = 0; i < 27; ++i)\n        if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n            return originalFilenames[i];\n\n    return nullptr;\n}\n}\n")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run_guard name content expect_success expected_after)
    set(source "${WORK}/${name}.cpp")
    file(WRITE "${source}" "${content}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE=${source} -P "${SCRIPT}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    file(READ "${source}" after)
    if(expect_success AND NOT rc EQUAL 0)
        message(FATAL_ERROR "${name}: the guard step failed:\n${out}")
    elseif(NOT expect_success AND rc EQUAL 0)
        message(FATAL_ERROR "${name}: the guard step accepted code it does not know")
    elseif(NOT after STREQUAL expected_after)
        message(FATAL_ERROR "${name}: unexpected result:\n${after}")
    endif()
    message(STATUS "${name}: ok")
endfunction()

run_guard(unguarded "${head}${signature}${body}" TRUE "${head}${signature}${guard}${body}")
run_guard(guarded "${head}${signature}${guard}${body}" TRUE "${head}${signature}${guard}${body}")
# Another layout of the same function: the step cannot tell whether it is safe.
string(REPLACE "resourceNameUTF8)\n{\n" "resourceNameUTF8) {\n" other "${head}${signature}${body}")
run_guard(other_form "${other}" FALSE "${other}")
run_guard(missing "namespace BinaryData\n{\n}\n" FALSE "namespace BinaryData\n{\n}\n")
