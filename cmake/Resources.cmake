# Every file the installer embeds, in table order (namespace BinaryData), in two libraries:
#   qm_payload    the payload archives: what a run installs. src/payload adds the function that
#                 hands them to the engine; programs without a window link this one alone
#   qm_resources  the window's files (fonts, icons, logo, change log) and the lookup table over
#                 all of them; only the window's library links it

# The typefaces: Inter Regular and SemiBold (SIL Open Font License, LICENSE-Inter.txt) from
# Debian's fonts-inter, embedded from where the package puts them under the resource names the
# theme reads them by.
find_file(QM_FONT_REGULAR  Inter-Regular.otf  PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH)
find_file(QM_FONT_SEMIBOLD Inter-SemiBold.otf PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH)
if(NOT QM_FONT_REGULAR OR NOT QM_FONT_SEMIBOLD)
    message(FATAL_ERROR "Inter Regular/SemiBold not found: install Debian's fonts-inter (scripts/setup.sh does)")
endif()

set(res "${CMAKE_SOURCE_DIR}/resources")
qm_embed_resources(qm_resources
    OUTPUT_DIR "${CMAKE_BINARY_DIR}/generated/binary_data"
    SPLIT_LIBRARY qm_payload
    SPLIT_FILES ${QM_PAYLOAD_ARCHIVES}
    FILES
        "${QM_FONT_REGULAR}=SF-Pro-Rounded-Regular.otf"
        "${QM_FONT_SEMIBOLD}=SF-Pro-Rounded-Semibold.otf"
        "${res}/icon_clap.svg"
        "${res}/icon_discord.svg"
        "${res}/icon_install.svg"
        "${res}/icon_lv2.svg"
        "${res}/icon_mail.svg"
        "${res}/icon_vst3.svg"
        "${res}/logo_quenmoor.svg"
        "${res}/CHANGELOG.md")
add_dependencies(qm_resources_sources qm_payload_archives)
