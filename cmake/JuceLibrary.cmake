# Compiles the JUCE modules the installer uses once, into the static library qm_juce, and
# re-exports their include paths and definitions so that our library, the app and the tests
# share that one compile. Everything linked against it also gets the portable link (static image
# and font libraries) and the sanitizers the build is configured with.

include(PortableLinking)  # qm_portable_linking
include(Sanitizers)       # qm_sanitizers

add_library(qm_juce STATIC)

target_link_libraries(qm_juce
    PRIVATE
        juce::juce_core
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        qm_portable_linking
        qm_sanitizers)

# JUCE's graphics code is built against Debian's libpng and libjpeg when they are found.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(qm_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(qm_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_APPLICATION_NAME_STRING="${QM_PROJECT_NAME}"
        JUCE_APPLICATION_VERSION_STRING="${QM_PROJECT_VERSION}")

# JUCE's own headers are not warning-clean under GCC 12; include them as system headers so
# that the warnings we see are ours.
target_include_directories(qm_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:qm_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(qm_juce INTERFACE
    $<TARGET_PROPERTY:qm_juce,COMPILE_DEFINITIONS>)
set_target_properties(qm_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
