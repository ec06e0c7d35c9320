# qm_embed_resources(<target> OUTPUT_DIR <dir> FILES <file>...)
#
# Builds the resource table `BinaryData` into a static library <target>. The bytes are linked
# in with the assembler's .incbin, which takes a fraction of a second and a few MB of memory per
# 30 MB file, where compiling them as a C array takes minutes and gigabytes. The header with
# the size constants is written by the same build step that writes the .incbin lines, so the
# two cannot drift. The generated files name the embedded files but hold nothing of their
# contents, so the step reruns only when the list changes; a changed file re-assembles the
# object that includes it and re-links.

set(QM_EMBED_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/GenerateBinaryData.cmake")

function(qm_embed_resources target)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR" "FILES" ${ARGN})

    set(header   "${ARG_OUTPUT_DIR}/BinaryData.h")
    set(source   "${ARG_OUTPUT_DIR}/BinaryData.cpp")
    # One assembly file per resource, named as the generator names it, so that a changed file
    # re-assembles only its own object.
    set(assembly "")
    foreach(file IN LISTS ARG_FILES)
        get_filename_component(name "${file}" NAME)
        string(REPLACE "." "_" name "${name}")
        string(REPLACE "-" "" name "${name}")
        set(object_source "${ARG_OUTPUT_DIR}/BinaryData_${name}.S")
        list(APPEND assembly "${object_source}")
        # .incbin is invisible to CMake's dependency scanner: rebuild the object when its file changes.
        set_source_files_properties("${object_source}" PROPERTIES OBJECT_DEPENDS "${file}")
    endforeach()
    string(REPLACE ";" "|" file_list "${ARG_FILES}")
    # Rewritten only when the list differs, so that the step below reruns only then.
    set(list_file "${ARG_OUTPUT_DIR}/files.txt")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${file_list}\n" @ONLY)

    add_custom_command(
        OUTPUT "${header}" "${source}" ${assembly}
        COMMAND "${CMAKE_COMMAND}" "-DOUTPUT_DIR=${ARG_OUTPUT_DIR}" "-DFILES=${file_list}"
                -P "${QM_EMBED_GENERATOR}"
        DEPENDS "${list_file}" "${QM_EMBED_GENERATOR}"
        COMMENT "Embedding resources"
        VERBATIM)

    add_library(${target} STATIC "${header}" "${source}" ${assembly})
    target_include_directories(${target} PUBLIC "${ARG_OUTPUT_DIR}")
    # A thin archive: it names the objects instead of copying a payload's worth of bytes into
    # itself on every change.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        STATIC_LIBRARY_OPTIONS "--thin")
endfunction()
