# The payload, payload.pack: the product's three bundles in one file, compressed together so
# that what the formats share is stored once (tools/PackBundles.cpp; read by
# src/install/PayloadPack). The bundles are checked first (cmake/MakePayloadArchives.cmake).
#
# By default the bundles are assembled from the demo plug-in under payload/. A plug-in maker
# points QM_PAYLOAD_DIR at a folder holding <product>.vst3/, <product>.clap and <product>.lv2/;
# the product name and version are those of cmake/ProductInfo.cmake.

set(QM_PAYLOAD_DIR "" CACHE PATH "Folder with the product's own bundles (empty: the demo plug-in)")

# Tests that know the demo plug-in's contents run only when it is the payload.
if(QM_PAYLOAD_DIR)
    set(QM_PAYLOAD_IS_DEMO OFF)
else()
    set(QM_PAYLOAD_IS_DEMO ON)
endif()

# The packer runs on the build machine; tests build packs of their own with its writer.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(QM_ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_library(QM_LIBDEFLATE_FOR_TOOLS NAMES deflate REQUIRED)
add_library(qm_pack_writer STATIC "${CMAKE_SOURCE_DIR}/tools/PayloadPackWriter.cpp")
target_include_directories(qm_pack_writer PUBLIC "${CMAKE_SOURCE_DIR}/tools")
target_link_libraries(qm_pack_writer PUBLIC PkgConfig::QM_ZSTD "${QM_LIBDEFLATE_FOR_TOOLS}" Threads::Threads)
add_executable(qm_pack_bundles "${CMAKE_SOURCE_DIR}/tools/PackBundles.cpp")
target_link_libraries(qm_pack_bundles PRIVATE qm_pack_writer)

set(QM_PAYLOAD_ARCHIVE_DIR "${CMAKE_BINARY_DIR}/payload")
set(QM_PAYLOAD_ARCHIVES "${QM_PAYLOAD_ARCHIVE_DIR}/payload.pack")

set(QM_PAYLOAD_PACKER "${CMAKE_SOURCE_DIR}/cmake/MakePayloadArchives.cmake")
set(archive_args
    "-DPRODUCT_NAME=${QM_PRODUCT_NAME}"
    "-DPRODUCT_VERSION=${QM_PRODUCT_VERSION}"
    "-DPACKER=$<TARGET_FILE:qm_pack_bundles>"
    "-DOUT_FILE=${QM_PAYLOAD_ARCHIVES}")

if(QM_PAYLOAD_DIR)
    get_filename_component(maker_dir "${QM_PAYLOAD_DIR}" ABSOLUTE)

    # Check now, so that a wrong folder stops the configure step with its reason; the build
    # checks again in case the folder changed since.
    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DPRODUCT_NAME=${QM_PRODUCT_NAME}"
                "-DPRODUCT_VERSION=${QM_PRODUCT_VERSION}" "-DBUNDLE_DIR=${maker_dir}" -DCHECK_ONLY=ON
                -P "${QM_PAYLOAD_PACKER}"
        RESULT_VARIABLE check_result
        ERROR_VARIABLE check_message)
    if(NOT check_result EQUAL 0)
        string(REGEX REPLACE "CMake Error.*$" "" check_message "${check_message}")
        message(FATAL_ERROR "QM_PAYLOAD_DIR cannot be used:\n${check_message}")
    endif()

    if(check_message)
        message(WARNING "QM_PAYLOAD_DIR:\n${check_message}")
    endif()

    set(bundle_files "")
    foreach(format vst3 clap lv2)
        file(GLOB_RECURSE format_files CONFIGURE_DEPENDS
             "${maker_dir}/${QM_PRODUCT_NAME}.${format}" "${maker_dir}/${QM_PRODUCT_NAME}.${format}/*")
        list(APPEND bundle_files ${format_files})
    endforeach()
    add_custom_command(
        OUTPUT ${QM_PAYLOAD_ARCHIVES}
        COMMAND "${CMAKE_COMMAND}" ${archive_args} "-DBUNDLE_DIR=${maker_dir}" -P "${QM_PAYLOAD_PACKER}"
        DEPENDS ${bundle_files} "${QM_PAYLOAD_PACKER}" qm_pack_bundles
        COMMENT "Packing the bundles of ${maker_dir}"
        VERBATIM)
    add_custom_target(qm_payload_archives DEPENDS ${QM_PAYLOAD_ARCHIVES})
else()
    include("${CMAKE_SOURCE_DIR}/payload/DemoPayload.cmake")
endif()
