# Included by cmake/Payloads.cmake. The default payload: a small demo plug-in built from our own
# source, assembled into the three bundles and packed into the payload archives. The LV2 bundle
# is a working plug-in (a gain); the VST3 and CLAP binaries carry their formats' entry points
# but offer no plug-in classes.

find_package(PkgConfig REQUIRED)
pkg_check_modules(QM_LV2 REQUIRED IMPORTED_TARGET lv2)

set(demo_src "${CMAKE_CURRENT_LIST_DIR}/src")

function(qm_add_demo_binary target source)
    add_library(${target} MODULE "${demo_src}/${source}")
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        C_STANDARD 99
        C_VISIBILITY_PRESET hidden)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    # A plug-in must not leave symbols for its host to resolve.
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
endfunction()

qm_add_demo_binary(qm_demo_lv2 qm_demo_lv2.c)
target_link_libraries(qm_demo_lv2 PRIVATE PkgConfig::QM_LV2 m)

qm_add_demo_binary(qm_demo_clap qm_demo_clap.c)

qm_add_demo_binary(qm_demo_vst3 qm_demo_vst3.c)
target_compile_definitions(qm_demo_vst3 PRIVATE
    "QM_COMPANY_NAME=\"${QM_COMPANY_NAME}\""
    "QM_PRODUCT_PAGE_URL=\"${QM_PRODUCT_PAGE_URL}\""
    "QM_SUPPORT_MAILBOX=\"${QM_SUPPORT_MAILBOX}\"")

set(bundle_dir "${CMAKE_BINARY_DIR}/payload-bundles")
set(assembler "${CMAKE_CURRENT_LIST_DIR}/AssembleBundles.cmake")
file(GLOB metadata_templates CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/vst3/*.in"
    "${CMAKE_CURRENT_LIST_DIR}/lv2/*.in")

add_custom_command(
    OUTPUT ${QM_PAYLOAD_ARCHIVES}
    COMMAND "${CMAKE_COMMAND}"
            "-DPRODUCT_NAME=${QM_PRODUCT_NAME}"
            "-DPRODUCT_VERSION=${QM_PRODUCT_VERSION}"
            "-DCOMPANY_NAME=${QM_COMPANY_NAME}"
            "-DPRODUCT_PAGE_URL=${QM_PRODUCT_PAGE_URL}"
            "-DSUPPORT_MAILBOX=${QM_SUPPORT_MAILBOX}"
            "-DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}"
            "-DBUNDLE_DIR=${bundle_dir}"
            "-DVST3_BINARY=$<TARGET_FILE:qm_demo_vst3>"
            "-DCLAP_BINARY=$<TARGET_FILE:qm_demo_clap>"
            "-DLV2_BINARY=$<TARGET_FILE:qm_demo_lv2>"
            -P "${assembler}"
    COMMAND "${CMAKE_COMMAND}" ${archive_args} "-DBUNDLE_DIR=${bundle_dir}" -P "${QM_PAYLOAD_PACKER}"
    DEPENDS qm_demo_vst3 qm_demo_clap qm_demo_lv2 ${metadata_templates} "${assembler}" "${QM_PAYLOAD_PACKER}"
    COMMENT "Packing the demo plug-in into the payload archives"
    VERBATIM)

add_custom_target(qm_payload_archives DEPENDS ${QM_PAYLOAD_ARCHIVES})
