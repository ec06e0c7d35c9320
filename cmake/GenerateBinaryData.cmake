# Script mode: writes BinaryData.h, BinaryData.cpp and one BinaryData_<resource>.S per file for
# the files in FILES (separated by "|"), in that order. Run by qm_embed_resources() at build time.
#
# Nothing written depends on the files' contents: the assembler takes the bytes and computes
# each size itself. So a changed file re-assembles its own .S and nothing else, and each output
# is written only when its text changes, so that what includes it is not recompiled.

cmake_policy(VERSION 3.22)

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

set(header "#pragma once\n\n// Generated at build time. Do not edit.\n\nnamespace BinaryData\n{\n")
set(source "// Generated at build time. Do not edit.\n\n#include \"BinaryData.h\"\n\n#include <cstdint>\n#include <cstring>\n\nextern \"C\"\n{\n")
set(pointers "")
set(names "")
set(originals "")
set(cases "")
set(count 0)

foreach(file IN LISTS files)
    get_filename_component(original "${file}" NAME)
    # The resource name: "." becomes "_", "-" is dropped, as in JUCE's generator.
    string(REPLACE "." "_" name "${original}")
    string(REPLACE "-" "" name "${name}")
    set(symbol "qm_binary_data_${name}")
    # BinaryData::<name>Size, under the name the C++ compiler gives it.
    string(LENGTH "${name}Size" size_length)
    set(size_symbol "_ZN10BinaryData${size_length}${name}SizeE")

    string(APPEND header "    extern const char* ${name};\n    extern const int ${name}Size;\n\n")
    string(APPEND source "    extern const char ${symbol}[];\n")
    # 16-byte alignment, and a zero after the data so that a text resource is also a C string.
    set(assembly "/* Generated at build time. Do not edit. */\n\n    .section .rodata.qm_binary_data,\"a\",@progbits\n")
    string(APPEND assembly "\n    .balign 16\n    .globl ${symbol}\n    .type ${symbol}, @object\n${symbol}:\n    .incbin \"${file}\"\n"
                           ".L${symbol}_end:\n    .byte 0\n    .size ${symbol}, . - ${symbol}\n"
                           "    .balign 4\n    .globl ${size_symbol}\n    .type ${size_symbol}, @object\n"
                           "${size_symbol}:\n    .long .L${symbol}_end - ${symbol}\n    .size ${size_symbol}, 4\n")
    # The bytes are data, not code: keep the stack non-executable.
    string(APPEND assembly "\n    .section .note.GNU-stack,\"\",@progbits\n")
    write_if_changed("${OUTPUT_DIR}/BinaryData_${name}.S" "${assembly}")

    string(APPEND pointers "const char* ${name} = ${symbol};\n")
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

string(APPEND source "}\n\nnamespace BinaryData\n{\n\n${pointers}\nconst int namedResourceListSize = ${count};\n\n")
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
