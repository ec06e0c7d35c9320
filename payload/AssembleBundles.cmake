# Script mode: lays out the demo plug-in's three bundles in BUNDLE_DIR, as a plug-in's own build
# would hand them to the installer:
#   <product>.vst3/Contents/Resources/moduleinfo.json, <product>.vst3/Contents/x86_64-linux/<product>.so
#   <product>.clap
#   <product>.lv2/manifest.ttl, dsp.ttl, ui.ttl, lib<product>.so
# The metadata templates take the product constants handed in by the build.

cmake_policy(VERSION 3.22)

file(REMOVE_RECURSE "${BUNDLE_DIR}")

set(vst3 "${BUNDLE_DIR}/${PRODUCT_NAME}.vst3")
set(lv2  "${BUNDLE_DIR}/${PRODUCT_NAME}.lv2")

configure_file("${SOURCE_DIR}/vst3/moduleinfo.json.in" "${vst3}/Contents/Resources/moduleinfo.json" @ONLY)
configure_file("${VST3_BINARY}" "${vst3}/Contents/x86_64-linux/${PRODUCT_NAME}.so" COPYONLY)

configure_file("${CLAP_BINARY}" "${BUNDLE_DIR}/${PRODUCT_NAME}.clap" COPYONLY)

foreach(ttl manifest.ttl dsp.ttl ui.ttl)
    configure_file("${SOURCE_DIR}/lv2/${ttl}.in" "${lv2}/${ttl}" @ONLY)
endforeach()
configure_file("${LV2_BINARY}" "${lv2}/lib${PRODUCT_NAME}.so" COPYONLY)
