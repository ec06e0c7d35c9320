# Script mode: writes BinaryData.h, BinaryData.cpp and one BinaryData_<file>.S per file for
# the entries in FILES (separated by "|"), in that order. Run by qm_embed_resources() at build
# time. An entry is a file's path, or "<path>=<name>" to list the file under another name.
#
# Nothing written depends on the files' contents: the assembler takes the bytes and computes
# each size itself. So a changed file re-assembles its own .S and nothing else, and each output
# is written only when its text changes, so that what includes it is not recompiled.
#
# Each .S defines all of its resource's constants (bytes, pointer and size), so a program that
# names one resource links that resource's object alone; BinaryData.cpp holds the lookup table,
# which names them all.

cmake_policy(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/ResourceNames.cmake")

string(REPLACE "|" ";" files "${FILES}")

function(write_if_changed path text)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${text}")
endfunction()

# A C++ name in namespace BinaryData, as the C++ compiler spells it for the linker.
function(binary_data_symbol out name)
    string(LENGTH "${name}" length)
    set(${out} "_ZN10BinaryData${length}${name}E" PARENT_SCOPE)
endfunction()

set(header "#pragma once\n\n// Generated at build time. Do not edit.\n\nnamespace BinaryData\n{\n")
set(source "// Generated at build time. Do not edit.\n\n#include \"BinaryData.h\"\n\n#include <cstdint>\n#include <cstring>\n\nnamespace BinaryData\n{\n\n")
set(names "")
set(originals "")
set(cases "")
set(count 0)

foreach(entry IN LISTS files)
    qm_resource_entry("${entry}" file original object)
    qm_resource_name("${original}" name)
    set(symbol "qm_binary_data_${name}")
    binary_data_symbol(pointer_symbol "${name}")
    binary_data_symbol(size_symbol "${name}Size")

    string(APPEND header "    extern const char* ${name};\n    extern const int ${name}Size;\n\n")
    # 16-byte alignment, and a zero after the data so that a text resource is also a C string.
    set(assembly "/* Generated at build time. Do not edit. */\n\n    .section .rodata.qm_binary_data,\"a\",@progbits\n")
    string(APPEND assembly "\n    .balign 16\n    .globl ${symbol}\n    .type ${symbol}, @object\n${symbol}:\n    .incbin \"${file}\"\n"
                           ".L${symbol}_end:\n    .byte 0\n    .size ${symbol}, . - ${symbol}\n"
                           "    .balign 4\n    .globl ${size_symbol}\n    .type ${size_symbol}, @object\n"
                           "${size_symbol}:\n    .long .L${symbol}_end - ${symbol}\n    .size ${size_symbol}, 4\n")
    # BinaryData::<name>, a pointer the program could change, like any `const char*` variable.
    string(APPEND assembly "\n    .data\n    .balign 8\n    .globl ${pointer_symbol}\n    .type ${pointer_symbol}, @object\n"
                           "${pointer_symbol}:\n    .quad ${symbol}\n    .size ${pointer_symbol}, 8\n")
    # The bytes are data, not code: keep the stack non-executable.
    string(APPEND assembly "\n    .section .note.GNU-stack,\"\",@progbits\n")
    write_if_changed("${OUTPUT_DIR}/${object}" "${assembly}")

    string(APPEND names "    \"${name}\",\n")
    string(APPEND originals "    \"${original}\",\n")
    string(APPEND cases "        case hashOf (\"${name}\"):  numBytes = ${name}Size;  return ${name};\n")
    math(EXPR count "${count} + 1")
endforeach()

string(APPEND header "    extern const int namedResourceListSize;\n    extern const char* namedResourceList[];\n    extern const char* originalFilenames[];\n\n")
string(APPEND header "    // Points to the start of a named resource's data and stores its size; null and 0 on a miss.\n")
string(APPEND header "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n\n")
string(APPEND header "    // The file name a resource was made from, or null.\n")
string(APPEND header "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n}\n")

string(APPEND source "const int namedResourceListSize = ${count};\n\n")
string(APPEND source "const char* namedResourceList[] =\n{\n${names}};\n\nconst char* originalFilenames[] =\n{\n${originals}};\n\n")
string(APPEND source "namespace\n{\n    // hash = hash * 31 + byte over the signed bytes of the name, modulo 2^32.\n")
string(APPEND source "    constexpr std::uint32_t hashOf (const char* name)\n    {\n        std::uint32_t hash = 0;\n\n")
string(APPEND source "        if (name != nullptr)\n            while (*name != 0)\n                hash = 31 * hash + (std::uint32_t) (signed char) *name++;\n\n        return hash;\n    }\n}\n\n")
string(APPEND source "const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)\n{\n")
string(APPEND source "    switch (hashOf (resourceNameUTF8))\n    {\n${cases}        default: break;\n    }\n\n    numBytes = 0;\n    return nullptr;\n}\n\n")
string(APPEND source "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n")
string(APPEND source "    if (resourceNameUTF8 == nullptr)\n        return nullptr;\n\n")
string(APPEND source "    for (int i = 0; i < namedResourceListSize; ++i)\n        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n            return originalFilenames[i];\n\n    return nullptr;\n}\n\n}\n")

write_if_changed("${OUTPUT_DIR}/BinaryData.h" "${header}")
write_if_changed("${OUTPUT_DIR}/BinaryData.cpp" "${source}")
