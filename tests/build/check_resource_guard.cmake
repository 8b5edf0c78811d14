# SPDX-License-Identifier: GPL-3.0-or-later
# The build step that guards the generated resource lookup: its patch adds the null check
# to the form JUCE writes, and stops the build, naming the patch, on any other.
#   cmake -DSCRIPT=<PatchGeneratedFile.cmake> -DPATCH=<the patch> -DWORK=<scratch folder> -P check_resource_guard.cmake

set(head "namespace BinaryData\n{\n\nconst char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n")
set(signature "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n")
set(guard "    if (resourceNameUTF8 == nullptr) // TORKA: strcmp takes no null\n        return nullptr;\n\n")
set(body "    for (unsigned int i = 0; i < (sizeof (namedResourceList) / sizeof (namedResourceList[0])); ++i)
        if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)
            return originalFilenames[i];

    return nullptr;
}

}
")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(patchName "${PATCH}" NAME)

function(run_guard name content expect_success expected_after)
    set(source "${WORK}/${name}.cpp")
    file(WRITE "${source}" "${content}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DTARGET=${source} -DPATCH=${PATCH} -P "${SCRIPT}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    file(READ "${source}" after)
    if(expect_success AND NOT rc EQUAL 0)
        message(FATAL_ERROR "${name}: the guard step failed:\n${out}")
    elseif(NOT expect_success AND rc EQUAL 0)
        message(FATAL_ERROR "${name}: the guard step accepted code it does not know")
    elseif(NOT expect_success AND NOT out MATCHES "${patchName} does not apply")
        message(FATAL_ERROR "${name}: the guard step failed without naming its patch:\n${out}")
    elseif(NOT after STREQUAL expected_after)
        message(FATAL_ERROR "${name}: unexpected result:\n${after}")
    endif()
    message(STATUS "${name}: ok")
endfunction()

# A resource table's worth of lines before the function moves it, as real tables do.
string(REPEAT "    \"file.png\",\n" 40 table)
run_guard(unguarded "${head}${table}${signature}${body}" TRUE "${head}${table}${signature}${guard}${body}")
# Another layout of the same function: the step cannot tell whether it is safe.
string(REPLACE "resourceNameUTF8)\n{\n" "resourceNameUTF8) {\n" other "${head}${signature}${body}")
run_guard(other_form "${other}" FALSE "${other}")
run_guard(missing "namespace BinaryData\n{\n}\n" FALSE "namespace BinaryData\n{\n}\n")
