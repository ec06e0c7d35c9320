# The three payload archives, vst3.zip, clap.zip and lv2.zip, each holding one bundle of the
# product with explicit directory entries, Unix mode bits and deflate, as Debian's zip writes
# them (cmake/MakePayloadArchives.cmake).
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

find_program(QM_ZIP zip REQUIRED)

set(QM_PAYLOAD_ARCHIVE_DIR "${CMAKE_BINARY_DIR}/payload")
set(QM_PAYLOAD_ARCHIVES
    "${QM_PAYLOAD_ARCHIVE_DIR}/lv2.zip"
    "${QM_PAYLOAD_ARCHIVE_DIR}/clap.zip"
    "${QM_PAYLOAD_ARCHIVE_DIR}/vst3.zip")

set(QM_PAYLOAD_PACKER "${CMAKE_SOURCE_DIR}/cmake/MakePayloadArchives.cmake")
set(archive_args
    "-DPRODUCT_NAME=${QM_PRODUCT_NAME}"
    "-DPRODUCT_VERSION=${QM_PRODUCT_VERSION}"
    "-DZIP=${QM_ZIP}"
    "-DOUT_DIR=${QM_PAYLOAD_ARCHIVE_DIR}")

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

    # One step per archive, each depending on its own bundle's files only, so that a change to
    # one bundle re-packs one archive.
    foreach(format vst3 clap lv2)
        file(GLOB_RECURSE bundle_files CONFIGURE_DEPENDS
             "${maker_dir}/${QM_PRODUCT_NAME}.${format}" "${maker_dir}/${QM_PRODUCT_NAME}.${format}/*")
        add_custom_command(
            OUTPUT "${QM_PAYLOAD_ARCHIVE_DIR}/${format}.zip"
            COMMAND "${CMAKE_COMMAND}" ${archive_args} "-DFORMAT=${format}" "-DBUNDLE_DIR=${maker_dir}"
                    -P "${QM_PAYLOAD_PACKER}"
            DEPENDS ${bundle_files} "${QM_PAYLOAD_PACKER}"
            COMMENT "Packing ${QM_PRODUCT_NAME}.${format} from ${maker_dir}"
            VERBATIM)
    endforeach()
    add_custom_target(qm_payload_archives DEPENDS ${QM_PAYLOAD_ARCHIVES})
else()
    include("${CMAKE_SOURCE_DIR}/payload/DemoPayload.cmake")
endif()
