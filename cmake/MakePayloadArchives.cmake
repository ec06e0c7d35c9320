# Script mode: checks the three bundles in BUNDLE_DIR and packs each into its archive in OUT_DIR.
# Stops the build with a message naming the problem when a bundle is missing or misnamed, or
# when the VST3 module information does not carry the product version (a fresh install would
# then read NEEDS UPDATE).

foreach(var PRODUCT_NAME PRODUCT_VERSION ZIP OUT_DIR BUNDLE_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "MakePayloadArchives: ${var} is not set")
    endif()
endforeach()

set(vst3 "${BUNDLE_DIR}/${PRODUCT_NAME}.vst3")
set(clap "${BUNDLE_DIR}/${PRODUCT_NAME}.clap")
set(lv2  "${BUNDLE_DIR}/${PRODUCT_NAME}.lv2")

function(fail what)
    file(GLOB present RELATIVE "${BUNDLE_DIR}" "${BUNDLE_DIR}/*")
    string(REPLACE ";" ", " present "${present}")
    message(FATAL_ERROR "Payload folder ${BUNDLE_DIR}: ${what} (it holds: ${present})")
endfunction()

if(NOT IS_DIRECTORY "${vst3}")
    fail("the VST3 bundle folder ${PRODUCT_NAME}.vst3/ is missing")
endif()
if(NOT EXISTS "${clap}" OR IS_DIRECTORY "${clap}")
    fail("the CLAP plug-in file ${PRODUCT_NAME}.clap is missing")
endif()
if(NOT IS_DIRECTORY "${lv2}")
    fail("the LV2 bundle folder ${PRODUCT_NAME}.lv2/ is missing")
endif()
if(NOT EXISTS "${lv2}/manifest.ttl")
    fail("${PRODUCT_NAME}.lv2/ has no manifest.ttl")
endif()

set(moduleinfo "${vst3}/Contents/Resources/moduleinfo.json")
if(NOT EXISTS "${moduleinfo}")
    fail("${PRODUCT_NAME}.vst3/Contents/Resources/moduleinfo.json is missing")
endif()
file(READ "${moduleinfo}" json)
# CMake's JSON reader rejects the trailing commas that VST3 module information carries.
string(REGEX REPLACE ",([ \t\r\n]*[]}])" "\\1" json "${json}")
string(JSON version ERROR_VARIABLE json_error GET "${json}" "Version")
if(json_error)
    fail("moduleinfo.json has no top-level \"Version\" (${json_error})")
endif()
if(NOT version STREQUAL PRODUCT_VERSION)
    fail("moduleinfo.json says \"Version\" \"${version}\", the product version is \"${PRODUCT_VERSION}\"")
endif()

file(MAKE_DIRECTORY "${OUT_DIR}")
foreach(pair "vst3.zip|${PRODUCT_NAME}.vst3" "clap.zip|${PRODUCT_NAME}.clap" "lv2.zip|${PRODUCT_NAME}.lv2")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 archive)
    list(GET pair 1 bundle)
    file(REMOVE "${OUT_DIR}/${archive}")
    # -r: explicit directory entries; -X: no extra attributes beyond the Unix mode bits.
    execute_process(COMMAND "${ZIP}" -q -r -X "${OUT_DIR}/${archive}" "${bundle}"
                    WORKING_DIRECTORY "${BUNDLE_DIR}"
                    RESULT_VARIABLE zip_result)
    if(NOT zip_result EQUAL 0)
        message(FATAL_ERROR "zip failed (${zip_result}) while packing ${bundle}")
    endif()
endforeach()
