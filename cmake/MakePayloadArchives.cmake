# Script mode: checks the three bundles in BUNDLE_DIR and packs them into the payload OUT_FILE
# with PACKER (tools/PackBundles.cpp). With CHECK_ONLY set it checks and packs nothing, so that
# configuring with a bad QM_PAYLOAD_DIR fails at once instead of minutes into the build.
#
# Refuses, with a message naming the problem, a folder whose bundles are missing or misnamed,
# or whose VST3 module information the installer could not read or that carries a version
# other than the product's (the installed row would then show the wrong version).
#
# The packer stores one top-level entry per bundle, with explicit folder entries and normalised
# modes (folders and ELF files 0755, everything else 0644), so that a maker's umask or file
# system does not leak into the payload.

cmake_policy(VERSION 3.22)

foreach(var PRODUCT_NAME PRODUCT_VERSION BUNDLE_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "MakePayloadArchives: ${var} is not set")
    endif()
endforeach()
if(NOT CHECK_ONLY)
    foreach(var PACKER OUT_FILE)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "MakePayloadArchives: ${var} is not set")
        endif()
    endforeach()
endif()

#==============================================================================
# Checks

# Says what is wrong without a CMake call stack in the way, then stops.
function(refuse text)
    message(NOTICE "${text}")
    message(FATAL_ERROR "The payload folder was refused (see above).")
endfunction()

function(fail what)
    file(GLOB present RELATIVE "${BUNDLE_DIR}" "${BUNDLE_DIR}/*")
    list(SORT present)
    string(REPLACE ";" ", " present "${present}")
    if(NOT present)
        set(present "nothing")
    endif()
    string(CONCAT text "Payload folder ${BUNDLE_DIR}: ${what}.\nThe folder holds: ${present}.\n"
                       "Expected: ${PRODUCT_NAME}.vst3/, ${PRODUCT_NAME}.clap and ${PRODUCT_NAME}.lv2/.")
    refuse("${text}")
endfunction()

# Names a look-alike ("qm505.vst3", "QM-505.VST3") when the expected bundle is absent.
function(fail_missing bundle extension what)
    file(GLOB present RELATIVE "${BUNDLE_DIR}" "${BUNDLE_DIR}/*")
    foreach(entry IN LISTS present)
        string(TOLOWER "${entry}" lower)
        if(lower MATCHES "\\${extension}$")
            fail("${what} ${bundle} is missing, found \"${entry}\" instead: the bundle must be named exactly ${bundle}")
        endif()
    endforeach()
    fail("${what} ${bundle} is missing")
endfunction()

function(check_vst3)
    set(vst3 "${BUNDLE_DIR}/${PRODUCT_NAME}.vst3")
    if(NOT EXISTS "${vst3}")
        fail_missing("${PRODUCT_NAME}.vst3/" ".vst3" "the VST3 bundle folder")
    elseif(NOT IS_DIRECTORY "${vst3}")
        fail("${PRODUCT_NAME}.vst3 is a file, but the VST3 bundle must be a folder")
    endif()
    set(vst3_binary "${vst3}/Contents/x86_64-linux/${PRODUCT_NAME}.so")
    if(NOT EXISTS "${vst3_binary}" OR IS_DIRECTORY "${vst3_binary}")
        fail("${PRODUCT_NAME}.vst3/Contents/x86_64-linux/${PRODUCT_NAME}.so is missing")
    endif()
    check_module_version("${vst3}/Contents/Resources/moduleinfo.json")
endfunction()

function(check_clap)
    set(clap "${BUNDLE_DIR}/${PRODUCT_NAME}.clap")
    if(NOT EXISTS "${clap}")
        fail_missing("${PRODUCT_NAME}.clap" ".clap" "the CLAP plug-in file")
    elseif(IS_DIRECTORY "${clap}")
        fail("${PRODUCT_NAME}.clap is a folder, but the CLAP plug-in must be a single file (its shared object)")
    endif()
endfunction()

function(check_lv2)
    set(lv2 "${BUNDLE_DIR}/${PRODUCT_NAME}.lv2")
    if(NOT EXISTS "${lv2}")
        fail_missing("${PRODUCT_NAME}.lv2/" ".lv2" "the LV2 bundle folder")
    elseif(NOT IS_DIRECTORY "${lv2}")
        fail("${PRODUCT_NAME}.lv2 is a file, but the LV2 bundle must be a folder")
    endif()
    if(NOT EXISTS "${lv2}/manifest.ttl")
        fail("${PRODUCT_NAME}.lv2/manifest.ttl is missing")
    endif()
endfunction()

# Removes the commas after the last member of objects and arrays, which the installer's reader
# accepts and CMake's does not, from the text outside strings. Stops with the reason when the
# text holds what the installer's reader refuses, although CMake's would accept it: a comment
# (any "/" outside a string) or an empty member name. What remains is then read alike by both.
function(strip_trailing_commas shown json out_var)
    set(rest "${json}")
    set(result "")
    while(TRUE)
        string(FIND "${rest}" "\"" quote)
        if(quote EQUAL -1)
            set(outside "${rest}")
        else()
            string(SUBSTRING "${rest}" 0 ${quote} outside)
        endif()
        string(FIND "${outside}" "/" slash)
        if(NOT slash EQUAL -1)
            fail("${shown} holds a comment (a \"/\" outside a string), which JSON does not allow: the installer cannot read the file and its row would show no version")
        endif()
        string(REGEX REPLACE ",([ \t\r\n]*[]}])" "\\1" outside "${outside}")
        string(APPEND result "${outside}")
        if(quote EQUAL -1)
            break()
        endif()

        # The string up to its closing quote, one not escaped by an odd number of backslashes.
        math(EXPR start "${quote} + 1")
        string(SUBSTRING "${rest}" ${start} -1 rest)
        set(literal "\"")
        while(TRUE)
            string(FIND "${rest}" "\"" end)
            if(end EQUAL -1)
                fail("${shown} is not a JSON object (a string is not closed)")
            endif()
            string(SUBSTRING "${rest}" 0 ${end} piece)
            math(EXPR after "${end} + 1")
            string(SUBSTRING "${rest}" ${after} -1 rest)
            string(APPEND literal "${piece}\"")
            set(count 0)
            if(piece MATCHES "(\\\\+)$")
                string(LENGTH "${CMAKE_MATCH_1}" count)
            endif()
            math(EXPR odd "${count} % 2")
            if(odd EQUAL 0)
                break()
            endif()
        endwhile()
        if(literal STREQUAL "\"\"" AND rest MATCHES "^[ \t\r\n]*:")
            fail("${shown} has a member with an empty name, which the installer's reader refuses: its row would show no version")
        endif()
        string(APPEND result "${literal}")
    endwhile()
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# What the installer's row shows for a bundle whose module information says <version>, compared
# as the row compares it: an older version reads NEEDS UPDATE, any other INSTALLED, an empty one
# INSTALLED with no version.
function(describe_row version out_var)
    if(version STREQUAL "")
        set(${out_var} "after an install its row reads \"INSTALLED\" with no version, and never NEEDS UPDATE" PARENT_SCOPE)
    elseif(version VERSION_LESS PRODUCT_VERSION)
        set(${out_var} "after an install its row reads \"v${version} NEEDS UPDATE\", and installing again does not change that" PARENT_SCOPE)
    else()
        set(${out_var} "after an install its row reads \"v${version} INSTALLED\", showing the bundle's version instead of the product's" PARENT_SCOPE)
    endif()
endfunction()

# Reads "Version" as the installer does: JSON that may carry commas after the last member of an
# object or array. A missing file is allowed (JUCE's plug-in build writes none), with a warning.
function(check_module_version moduleinfo)
    set(shown "${PRODUCT_NAME}.vst3/Contents/Resources/moduleinfo.json")
    if(NOT EXISTS "${moduleinfo}")
        message(NOTICE "Warning: payload folder ${BUNDLE_DIR}: ${shown} is missing. The installer "
                       "reads the installed version from this file only: without it the VST3 row shows no "
                       "version and never reads NEEDS UPDATE.")
        return()
    endif()

    file(SIZE "${moduleinfo}" size)
    if(size GREATER 1048576)
        fail("${shown} is ${size} bytes, too large to be module information")
    endif()
    file(READ "${moduleinfo}" json)
    strip_trailing_commas("${shown}" "${json}" json)
    string(JSON type ERROR_VARIABLE json_error TYPE "${json}")
    if(json_error OR NOT type STREQUAL "OBJECT")
        fail("${shown} is not a JSON object (${json_error})")
    endif()
    string(JSON version ERROR_VARIABLE json_error GET "${json}" "Version")
    if(json_error)
        fail("${shown} has no top-level \"Version\", which must be \"${PRODUCT_VERSION}\", the product version")
    endif()
    if(NOT version STREQUAL PRODUCT_VERSION)
        describe_row("${version}" row)
        set(fix "Build the bundle with version ${PRODUCT_VERSION}")
        if(NOT version STREQUAL "")
            set(fix "Set QM_PRODUCT_VERSION in cmake/ProductInfo.cmake to \"${version}\", or build the bundle with version ${PRODUCT_VERSION}")
        endif()
        string(CONCAT what "${shown} has \"Version\" \"${version}\", but the product version is \"${PRODUCT_VERSION}\": "
                           "${row}. ${fix}")
        fail("${what}")
    endif()
endfunction()

function(check_bundle format)
    if(NOT IS_DIRECTORY "${BUNDLE_DIR}")
        refuse("Payload folder ${BUNDLE_DIR} does not exist or is not a folder.")
    endif()
    cmake_language(CALL check_${format})
endfunction()

#==============================================================================

foreach(format vst3 clap lv2)
    check_bundle(${format})
endforeach()

if(NOT CHECK_ONLY)
    # CLAP first: the others are compressed against its binary, which they mostly repeat.
    get_filename_component(out_dir "${OUT_FILE}" DIRECTORY)
    file(MAKE_DIRECTORY "${out_dir}")
    execute_process(COMMAND "${PACKER}" "${OUT_FILE}" "${BUNDLE_DIR}"
                            "${PRODUCT_NAME}.clap" "${PRODUCT_NAME}.vst3" "${PRODUCT_NAME}.lv2"
                    RESULT_VARIABLE pack_result)
    if(NOT pack_result EQUAL 0)
        message(FATAL_ERROR "packing the bundles of ${BUNDLE_DIR} failed (${pack_result})")
    endif()
endif()
