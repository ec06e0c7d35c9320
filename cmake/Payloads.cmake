# The three payload archives, vst3.zip, clap.zip and lv2.zip, each holding one bundle of the
# product with explicit directory entries, Unix mode bits and deflate, as Debian's zip writes
# them.
#
# By default the bundles are assembled from the demo plug-in under payload/. A plug-in maker
# points QM_PAYLOAD_DIR at a folder holding <product>.vst3/, <product>.clap and <product>.lv2/.

set(QM_PAYLOAD_DIR "" CACHE PATH "Folder with the product's own bundles (empty: the demo plug-in)")

find_program(QM_ZIP zip REQUIRED)

set(QM_PAYLOAD_ARCHIVE_DIR "${CMAKE_BINARY_DIR}/payload")
set(QM_PAYLOAD_ARCHIVES
    "${QM_PAYLOAD_ARCHIVE_DIR}/lv2.zip"
    "${QM_PAYLOAD_ARCHIVE_DIR}/clap.zip"
    "${QM_PAYLOAD_ARCHIVE_DIR}/vst3.zip")

set(archive_args
    "-DPRODUCT_NAME=${QM_PRODUCT_NAME}"
    "-DPRODUCT_VERSION=${QM_PRODUCT_VERSION}"
    "-DZIP=${QM_ZIP}"
    "-DOUT_DIR=${QM_PAYLOAD_ARCHIVE_DIR}")

if(QM_PAYLOAD_DIR)
    file(GLOB_RECURSE maker_files CONFIGURE_DEPENDS "${QM_PAYLOAD_DIR}/*")
    add_custom_command(
        OUTPUT ${QM_PAYLOAD_ARCHIVES}
        COMMAND "${CMAKE_COMMAND}" ${archive_args} "-DBUNDLE_DIR=${QM_PAYLOAD_DIR}"
                -P "${CMAKE_SOURCE_DIR}/cmake/MakePayloadArchives.cmake"
        DEPENDS ${maker_files} "${CMAKE_SOURCE_DIR}/cmake/MakePayloadArchives.cmake"
        COMMENT "Packing the payload archives from ${QM_PAYLOAD_DIR}"
        VERBATIM)
    add_custom_target(qm_payload_archives DEPENDS ${QM_PAYLOAD_ARCHIVES})
else()
    include("${CMAKE_SOURCE_DIR}/payload/DemoPayload.cmake")
endif()
