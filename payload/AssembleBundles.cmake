# Script mode: lays out one of the demo plug-in's bundles (FORMAT: vst3, clap or lv2) in
# BUNDLE_DIR, as a plug-in's own build would hand it to the installer:
#   vst3: <product>.vst3/Contents/Resources/moduleinfo.json, <product>.vst3/Contents/x86_64-linux/<product>.so
#   clap: <product>.clap
#   lv2:  <product>.lv2/manifest.ttl, dsp.ttl, ui.ttl, lib<product>.so
# BINARY is the shared object (the demo ships one for all three formats); the metadata templates take the product constants
# handed in by the build (for LV2 also the version's minor and micro numbers). Each format is laid out on its own, so that a change to one
# re-packs only its archive.

cmake_policy(VERSION 3.22)

if(FORMAT STREQUAL "vst3")
    set(vst3 "${BUNDLE_DIR}/${PRODUCT_NAME}.vst3")
    file(REMOVE_RECURSE "${vst3}")
    configure_file("${SOURCE_DIR}/vst3/moduleinfo.json.in" "${vst3}/Contents/Resources/moduleinfo.json" @ONLY)
    configure_file("${BINARY}" "${vst3}/Contents/x86_64-linux/${PRODUCT_NAME}.so" COPYONLY)
elseif(FORMAT STREQUAL "clap")
    file(REMOVE "${BUNDLE_DIR}/${PRODUCT_NAME}.clap")
    configure_file("${BINARY}" "${BUNDLE_DIR}/${PRODUCT_NAME}.clap" COPYONLY)
elseif(FORMAT STREQUAL "lv2")
    # LV2 carries the major version in the plug-in's URI; the minor and micro numbers are the
    # product version's second and third (0 where it has none).
    string(REGEX MATCH "^[0-9]+(\\.([0-9]+))?(\\.([0-9]+))?" version_match "${PRODUCT_VERSION}")
    set(LV2_MINOR_VERSION 0)
    set(LV2_MICRO_VERSION 0)
    if(CMAKE_MATCH_2)
        set(LV2_MINOR_VERSION "${CMAKE_MATCH_2}")
    endif()
    if(CMAKE_MATCH_4)
        set(LV2_MICRO_VERSION "${CMAKE_MATCH_4}")
    endif()
    set(lv2 "${BUNDLE_DIR}/${PRODUCT_NAME}.lv2")
    file(REMOVE_RECURSE "${lv2}")
    foreach(ttl manifest.ttl dsp.ttl ui.ttl)
        configure_file("${SOURCE_DIR}/lv2/${ttl}.in" "${lv2}/${ttl}" @ONLY)
    endforeach()
    configure_file("${BINARY}" "${lv2}/lib${PRODUCT_NAME}.so" COPYONLY)
else()
    message(FATAL_ERROR "AssembleBundles: FORMAT must be vst3, clap or lv2, not \"${FORMAT}\"")
endif()
