# Every file the installer embeds, in table order, compiled into the static library qm_resources
# (namespace BinaryData).

# The typefaces: Inter Regular and SemiBold (SIL Open Font License) from Debian's fonts-inter,
# embedded under the theme's resource names.
find_file(QM_FONT_REGULAR  Inter-Regular.otf  PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH)
find_file(QM_FONT_SEMIBOLD Inter-SemiBold.otf PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH)
if(NOT QM_FONT_REGULAR OR NOT QM_FONT_SEMIBOLD)
    message(FATAL_ERROR "Inter Regular/SemiBold not found: install Debian's fonts-inter (scripts/setup.sh does)")
endif()

set(font_dir "${CMAKE_BINARY_DIR}/fonts")
set(font_regular  "${font_dir}/SF-Pro-Rounded-Regular.otf")
set(font_semibold "${font_dir}/SF-Pro-Rounded-Semibold.otf")
add_custom_command(
    OUTPUT "${font_regular}" "${font_semibold}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${font_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${QM_FONT_REGULAR}" "${font_regular}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${QM_FONT_SEMIBOLD}" "${font_semibold}"
    DEPENDS "${QM_FONT_REGULAR}" "${QM_FONT_SEMIBOLD}"
    VERBATIM)

set(res "${CMAKE_SOURCE_DIR}/resources")
qm_embed_resources(qm_resources
    OUTPUT_DIR "${CMAKE_BINARY_DIR}/generated/binary_data"
    FILES
        ${QM_PAYLOAD_ARCHIVES}
        "${font_regular}"
        "${font_semibold}"
        "${res}/icon_clap.svg"
        "${res}/icon_discord.svg"
        "${res}/icon_install.svg"
        "${res}/icon_lv2.svg"
        "${res}/icon_mail.svg"
        "${res}/icon_vst3.svg"
        "${res}/logo_quenmoor.svg"
        "${res}/CHANGELOG.md")
add_dependencies(qm_resources qm_payload_archives)
