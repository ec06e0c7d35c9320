# qm_embed_resources(<target> OUTPUT_DIR <dir> FILES <entry>...
#                    [SPLIT_LIBRARY <library> SPLIT_FILES <entry>...])
#
# Builds the resource table `BinaryData` into a static library <target>. The bytes are linked
# in with the assembler's .incbin, which takes a fraction of a second and a few MB of memory per
# 30 MB file, where compiling them as a C array takes minutes and gigabytes. The header with
# the size constants is written by the same build step that writes the .incbin lines, so the
# two cannot drift. The generated files name the embedded files but hold nothing of their
# contents, so the step reruns only when the list changes; a changed file re-assembles the
# object that includes it and re-links.
#
# The SPLIT_FILES come first in the table, and their bytes go into a static library of their
# own, which <target> links: a program that needs only those (the payload archives, and no font)
# links that library alone.
#
# An entry is a file's path, or "<path>=<name>" to list the file under <name> in the table.

include("${CMAKE_CURRENT_LIST_DIR}/ResourceNames.cmake")
set(QM_EMBED_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/GenerateBinaryData.cmake")

# The assembly files that embed the entries.
function(qm_resource_objects out_objects output_dir)
    set(objects "")
    foreach(entry IN LISTS ARGN)
        qm_resource_entry("${entry}" file table_name object)
        list(APPEND objects "${output_dir}/${object}")
        # .incbin is invisible to CMake's dependency scanner: rebuild the object when its file changes.
        set_source_files_properties("${output_dir}/${object}" PROPERTIES OBJECT_DEPENDS "${file}")
    endforeach()
    set(${out_objects} "${objects}" PARENT_SCOPE)
endfunction()

function(qm_resource_library target)
    add_library(${target} STATIC ${ARGN})
    # A thin archive: it names the objects instead of copying a payload's worth of bytes into
    # itself on every change.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        STATIC_LIBRARY_OPTIONS "--thin")
endfunction()

function(qm_embed_resources target)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR;SPLIT_LIBRARY" "FILES;SPLIT_FILES" ${ARGN})

    set(header "${ARG_OUTPUT_DIR}/BinaryData.h")
    set(source "${ARG_OUTPUT_DIR}/BinaryData.cpp")
    qm_resource_objects(split_assembly "${ARG_OUTPUT_DIR}" ${ARG_SPLIT_FILES})
    qm_resource_objects(assembly "${ARG_OUTPUT_DIR}" ${ARG_FILES})

    set(entries ${ARG_SPLIT_FILES} ${ARG_FILES})
    string(REPLACE ";" "|" entry_list "${entries}")
    # Rewritten only when the list differs, so that the step below reruns only then.
    set(list_file "${ARG_OUTPUT_DIR}/files.txt")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${entry_list}\n" @ONLY)

    add_custom_command(
        OUTPUT "${header}" "${source}" ${split_assembly} ${assembly}
        COMMAND "${CMAKE_COMMAND}" "-DOUTPUT_DIR=${ARG_OUTPUT_DIR}" "-DFILES=${entry_list}"
                -P "${QM_EMBED_GENERATOR}"
        DEPENDS "${list_file}" "${QM_EMBED_GENERATOR}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ResourceNames.cmake"
        COMMENT "Embedding resources"
        VERBATIM)
    # Two libraries are built from the step's outputs: this target runs it once, before either.
    add_custom_target(${target}_sources DEPENDS "${header}" "${source}" ${split_assembly} ${assembly})

    qm_resource_library(${target} "${header}" "${source}" ${assembly})
    target_include_directories(${target} PUBLIC "${ARG_OUTPUT_DIR}")
    add_dependencies(${target} ${target}_sources)

    if(ARG_SPLIT_LIBRARY)
        qm_resource_library(${ARG_SPLIT_LIBRARY} "${header}" ${split_assembly})
        target_include_directories(${ARG_SPLIT_LIBRARY} PUBLIC "${ARG_OUTPUT_DIR}")
        add_dependencies(${ARG_SPLIT_LIBRARY} ${target}_sources)
        target_link_libraries(${target} PUBLIC ${ARG_SPLIT_LIBRARY})
    endif()
endfunction()
