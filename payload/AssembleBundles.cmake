# Script mode: lays out the demo plug-in's three bundles in BUNDLE_DIR with the modes a plug-in
# build gives them: folders and shared objects 0755, metadata 0644.

set(dir_mode  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(data_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(REMOVE_RECURSE "${BUNDLE_DIR}")

function(place source destination mode)
    get_filename_component(folder "${destination}" DIRECTORY)
    get_filename_component(name "${destination}" NAME)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${source}" "${destination}")
    file(CHMOD "${destination}" PERMISSIONS ${${mode}})
endfunction()

set(vst3 "${BUNDLE_DIR}/${PRODUCT_NAME}.vst3")
set(lv2  "${BUNDLE_DIR}/${PRODUCT_NAME}.lv2")

configure_file("${SOURCE_DIR}/vst3/moduleinfo.json.in" "${BUNDLE_DIR}/moduleinfo.json" @ONLY)
place("${BUNDLE_DIR}/moduleinfo.json" "${vst3}/Contents/Resources/moduleinfo.json" data_mode)
file(REMOVE "${BUNDLE_DIR}/moduleinfo.json")
place("${VST3_BINARY}" "${vst3}/Contents/x86_64-linux/${PRODUCT_NAME}.so" dir_mode)

place("${CLAP_BINARY}" "${BUNDLE_DIR}/${PRODUCT_NAME}.clap" dir_mode)

foreach(ttl manifest.ttl dsp.ttl ui.ttl)
    place("${SOURCE_DIR}/lv2/${ttl}" "${lv2}/${ttl}" data_mode)
endforeach()
place("${LV2_BINARY}" "${lv2}/lib${PRODUCT_NAME}.so" dir_mode)

file(GLOB_RECURSE folders LIST_DIRECTORIES true "${BUNDLE_DIR}/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}")
        file(CHMOD "${folder}" PERMISSIONS ${dir_mode})
    endif()
endforeach()
