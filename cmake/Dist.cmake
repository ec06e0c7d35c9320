# The target `dist` (`make dist`): the file a plug-in maker publishes,
# dist/<project>-<product version>-linux-x86_64, the stripped installer with the payload this
# build is configured with, and beside it its .sha256 in sha256sum's format. The executable is
# checked first (tests/dist/check_dependencies.sh), so that a file that would not start on
# every current desktop is never written.

set(QM_DIST_DIR "${CMAKE_SOURCE_DIR}/dist" CACHE PATH "Where make dist leaves the file to publish")

set(qm_dist_name "${QM_PROJECT_NAME}-${QM_PRODUCT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")

add_custom_target(dist
    COMMAND "${CMAKE_COMMAND}"
            "-DEXECUTABLE=$<TARGET_FILE:qm_installer>"
            "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}"
            "-DSANITIZE=${QM_SANITIZE}"
            "-DSTRIP=${CMAKE_STRIP}"
            "-DCHECK=${CMAKE_SOURCE_DIR}/tests/dist/check_dependencies.sh"
            "-DOUT_DIR=${QM_DIST_DIR}"
            "-DNAME=${qm_dist_name}"
            -P "${CMAKE_CURRENT_LIST_DIR}/MakeDist.cmake"
    COMMENT "Making ${QM_DIST_DIR}/${qm_dist_name}"
    VERBATIM)
add_dependencies(dist qm_installer)

# The target `dist-check` (`make dist-check`): that file run on fresh minimal Debian 11, 12 and
# 13 systems, kept in the build folder for the next run (tests/dist/live_check.sh; needs root).
add_custom_target(dist-check
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/dist/live_check.sh"
            "${QM_DIST_DIR}/${qm_dist_name}" "${CMAKE_BINARY_DIR}/dist-roots"
    COMMENT "Running ${qm_dist_name} on minimal Debian systems"
    USES_TERMINAL
    VERBATIM)
add_dependencies(dist-check dist)
