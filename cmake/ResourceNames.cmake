# The names of an embedded file, shared by qm_embed_resources() and the script that writes the
# table (GenerateBinaryData.cmake), so that both name the same outputs.

# The resource name of a file name: "." becomes "_", "-" is dropped, as in JUCE's generator.
function(qm_resource_name file_name out)
    string(REPLACE "." "_" name "${file_name}")
    string(REPLACE "-" "" name "${name}")
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# An entry is "<path>", listed under the file's own name, or "<path>=<name>", listed under
# <name> (a file whose table name is fixed while the file is another's). Gives the path, the
# name in the table, and the assembly file that embeds it, named after the file itself.
function(qm_resource_entry entry out_path out_table_name out_object)
    if(entry MATCHES "^(.+)=([^=/]+)$")
        set(path "${CMAKE_MATCH_1}")
        set(table_name "${CMAKE_MATCH_2}")
    else()
        set(path "${entry}")
        get_filename_component(table_name "${entry}" NAME)
    endif()
    get_filename_component(file_name "${path}" NAME)
    qm_resource_name("${file_name}" object_name)
    set(${out_path} "${path}" PARENT_SCOPE)
    set(${out_table_name} "${table_name}" PARENT_SCOPE)
    set(${out_object} "BinaryData_${object_name}.S" PARENT_SCOPE)
endfunction()
