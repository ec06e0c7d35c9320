# What the plug-in's binaries need of the systems that load them, told to the maker: the target
# qm_plugin_needs_report runs tools/PluginNeeds.cpp on the bundles the payload archives are
# packed from, whenever they change, and `make dist` runs it again before the file to publish
# is written. What it needs of other systems is a warning, as a maker may mean to need a newer
# one; a binary of another machine or ELF class, which nothing the installer runs on would
# load, fails the build.

# The C library the installer itself needs: the one its own dependency check allows.
file(STRINGS "${CMAKE_SOURCE_DIR}/tests/dist/check_dependencies.sh" newest_line REGEX "^newest_glibc=")
string(REGEX MATCH "=([0-9.]+)" _ "${newest_line}")
set(QM_INSTALLER_GLIBC "${CMAKE_MATCH_1}")
if(NOT QM_INSTALLER_GLIBC)
    message(FATAL_ERROR "cannot read the installer's glibc version from tests/dist/check_dependencies.sh")
endif()

if(QM_PAYLOAD_DIR)
    get_filename_component(QM_PAYLOAD_BUNDLE_DIR "${QM_PAYLOAD_DIR}" ABSOLUTE)
else()
    set(QM_PAYLOAD_BUNDLE_DIR "${CMAKE_BINARY_DIR}/payload-bundles")   # payload/DemoPayload.cmake
endif()

add_executable(qm_plugin_needs "${CMAKE_SOURCE_DIR}/tools/PluginNeeds.cpp")
target_link_libraries(qm_plugin_needs PRIVATE qm_install juce::juce_recommended_warning_flags)

set(QM_PLUGIN_NEEDS_ARGS "${QM_PAYLOAD_BUNDLE_DIR}" "${QM_PRODUCT_NAME}" "${QM_INSTALLER_GLIBC}")

# Printed once per change of the bundles (the archives are re-packed then), kept in the build
# folder beside the archives; written aside first, so that a failed run leaves no report that
# would pass for up to date.
set(needs_report "${QM_PAYLOAD_ARCHIVE_DIR}/plugin-needs.txt")
add_custom_command(
    OUTPUT "${needs_report}"
    COMMAND qm_plugin_needs ${QM_PLUGIN_NEEDS_ARGS} > "${needs_report}.part"
    COMMAND "${CMAKE_COMMAND}" -E rename "${needs_report}.part" "${needs_report}"
    COMMAND "${CMAKE_COMMAND}" -E cat "${needs_report}"
    DEPENDS qm_plugin_needs ${QM_PAYLOAD_ARCHIVES}
    COMMENT "What the plug-in's binaries need"
    VERBATIM)
add_custom_target(qm_plugin_needs_report ALL DEPENDS "${needs_report}")
add_dependencies(qm_plugin_needs_report qm_payload_archives)   # the archives' rules run there only

# make dist tells it again, every time, before the file is written.
add_custom_target(qm_plugin_needs_dist
    COMMAND qm_plugin_needs ${QM_PLUGIN_NEEDS_ARGS}
    COMMENT "What the plug-in's binaries need of the systems that load them"
    VERBATIM)
add_dependencies(qm_plugin_needs_dist qm_plugin_needs qm_payload_archives)
add_dependencies(dist qm_plugin_needs_dist)
