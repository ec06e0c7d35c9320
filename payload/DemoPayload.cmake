# Included by cmake/Payloads.cmake. The default payload: a small demo plug-in built from our own
# source, the same mono gain in all three formats, assembled into the three bundles and packed
# into the payload.

find_package(PkgConfig REQUIRED)
pkg_check_modules(QM_LV2 REQUIRED IMPORTED_TARGET lv2)

set(demo_src "${CMAKE_CURRENT_LIST_DIR}/src")

# What every build of a demo binary has: C99, only the entry points visible, the product
# constants. The ThreadSanitizer builds of the tests (tests/payload) share it.
function(qm_demo_binary_settings target)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        C_STANDARD 99
        C_VISIBILITY_PRESET hidden)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    target_link_libraries(${target} PRIVATE m)
    target_compile_definitions(${target} PRIVATE
        "QM_PRODUCT_NAME=\"${QM_PRODUCT_NAME}\""
        "QM_PRODUCT_VERSION=\"${QM_PRODUCT_VERSION}\""
        "QM_COMPANY_NAME=\"${QM_COMPANY_NAME}\""
        "QM_PRODUCT_PAGE_URL=\"${QM_PRODUCT_PAGE_URL}\""
        "QM_MANUAL_URL=\"${QM_MANUAL_URL}\""
        "QM_SUPPORT_MAILBOX=\"${QM_SUPPORT_MAILBOX}\"")
endfunction()

# The shipped binary. It must not leave symbols for its host to resolve; it binds all of its
# symbols at load time, so that its relocations can be read-only; it ships stripped.
function(qm_add_demo_binary target)
    add_library(${target} MODULE ${ARGN})
    qm_demo_binary_settings(${target})
    target_link_options(${target} PRIVATE
        "LINKER:--no-undefined" "LINKER:-z,now" "LINKER:-z,relro" "LINKER:--strip-all")
endfunction()

# One binary with all three formats' entry points, copied into every bundle, as plug-ins built
# on one code base ship: the three copies are then the same bytes, which the pack stores once.
qm_add_demo_binary(qm_demo_plugin
    "${demo_src}/qm_demo_clap.c" "${demo_src}/qm_demo_vst3.c" "${demo_src}/qm_demo_lv2.c")
target_link_libraries(qm_demo_plugin PRIVATE PkgConfig::QM_LV2)

set(bundle_dir "${CMAKE_BINARY_DIR}/payload-bundles")
set(assembler "${CMAKE_CURRENT_LIST_DIR}/AssembleBundles.cmake")

# Each bundle is laid out by a step of its own; the pack is made of all three.
set(assembled "")
foreach(format vst3 clap lv2)
    file(GLOB templates CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/${format}/*.in")
    set(stamp "${bundle_dir}/${format}.assembled")
    add_custom_command(
        OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}"
                "-DFORMAT=${format}"
                "-DPRODUCT_NAME=${QM_PRODUCT_NAME}"
                "-DPRODUCT_VERSION=${QM_PRODUCT_VERSION}"
                "-DCOMPANY_NAME=${QM_COMPANY_NAME}"
                "-DPRODUCT_PAGE_URL=${QM_PRODUCT_PAGE_URL}"
                "-DSUPPORT_MAILBOX=${QM_SUPPORT_MAILBOX}"
                "-DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}"
                "-DBUNDLE_DIR=${bundle_dir}"
                "-DBINARY=$<TARGET_FILE:qm_demo_plugin>"
                -P "${assembler}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS qm_demo_plugin ${templates} "${assembler}"
        COMMENT "Laying out the demo plug-in's ${format} bundle"
        VERBATIM)
    list(APPEND assembled "${stamp}")
endforeach()

add_custom_command(
    OUTPUT ${QM_PAYLOAD_ARCHIVES}
    COMMAND "${CMAKE_COMMAND}" ${archive_args} "-DBUNDLE_DIR=${bundle_dir}" -P "${QM_PAYLOAD_PACKER}"
    DEPENDS ${assembled} "${QM_PAYLOAD_PACKER}" qm_pack_bundles
    COMMENT "Packing the demo plug-in's bundles"
    VERBATIM)

add_custom_target(qm_payload_archives DEPENDS ${QM_PAYLOAD_ARCHIVES})
