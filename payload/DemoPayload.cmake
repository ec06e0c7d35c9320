# Included by cmake/Payloads.cmake. The default payload: a small demo plug-in built from our own source, assembled into the three
# bundles and packed into the payload archives.

add_library(qm_demo_plugin MODULE "${CMAKE_CURRENT_LIST_DIR}/src/qm_demo_plugin.c")
set_target_properties(qm_demo_plugin PROPERTIES PREFIX "" OUTPUT_NAME "qm_demo_plugin")

set(bundle_dir "${CMAKE_BINARY_DIR}/payload-bundles")
set(bundle_inputs
    "${CMAKE_CURRENT_LIST_DIR}/vst3/moduleinfo.json.in"
    "${CMAKE_CURRENT_LIST_DIR}/lv2/manifest.ttl"
    "${CMAKE_CURRENT_LIST_DIR}/lv2/dsp.ttl"
    "${CMAKE_CURRENT_LIST_DIR}/lv2/ui.ttl"
    "${CMAKE_CURRENT_LIST_DIR}/AssembleBundles.cmake")

add_custom_command(
    OUTPUT ${QM_PAYLOAD_ARCHIVES}
    COMMAND "${CMAKE_COMMAND}"
            "-DPRODUCT_NAME=${QM_PRODUCT_NAME}"
            "-DPRODUCT_VERSION=${QM_PRODUCT_VERSION}"
            "-DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}"
            "-DBUNDLE_DIR=${bundle_dir}"
            "-DVST3_BINARY=$<TARGET_FILE:qm_demo_plugin>"
            "-DCLAP_BINARY=$<TARGET_FILE:qm_demo_plugin>"
            "-DLV2_BINARY=$<TARGET_FILE:qm_demo_plugin>"
            -P "${CMAKE_CURRENT_LIST_DIR}/AssembleBundles.cmake"
    COMMAND "${CMAKE_COMMAND}" ${archive_args} "-DBUNDLE_DIR=${bundle_dir}"
            -P "${CMAKE_SOURCE_DIR}/cmake/MakePayloadArchives.cmake"
    DEPENDS qm_demo_plugin ${bundle_inputs} "${CMAKE_SOURCE_DIR}/cmake/MakePayloadArchives.cmake"
    COMMENT "Packing the demo plug-in into the payload archives"
    VERBATIM)

add_custom_target(qm_payload_archives DEPENDS ${QM_PAYLOAD_ARCHIVES})
