# Compiles the JUCE modules the installer uses once, into two static libraries that re-export
# their include paths and definitions, so that our libraries, the app and the tests share that
# one compile:
#   qm_juce_core  juce_core alone, for the install engine and anything without a window
#   qm_juce       the data, event, graphics and GUI modules on top of it
# Everything linked against them also gets the portable link (static image, font and
# compression libraries) and the sanitizers the build is configured with.

include(PortableLinking)  # qm_portable_linking
include(Sanitizers)       # qm_sanitizers

# JUCE's own headers are not warning-clean under GCC 12; include them as system headers so
# that the warnings we see are ours.
function(qm_reexport_juce target)
    target_include_directories(${target} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

add_library(qm_juce_core STATIC)
target_link_libraries(qm_juce_core
    PRIVATE juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        qm_portable_linking
        qm_sanitizers)
target_compile_definitions(qm_juce_core
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_APPLICATION_NAME_STRING="${QM_PROJECT_NAME}"
        JUCE_APPLICATION_VERSION_STRING="${QM_PROJECT_VERSION}")
# JUCE 7 shows its splash screen unless told not to; JUCE 8 has none and warns about the flag.
if(JUCE_VERSION VERSION_LESS 8)
    target_compile_definitions(qm_juce_core PUBLIC JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()
qm_reexport_juce(qm_juce_core)

add_library(qm_juce STATIC)
target_link_libraries(qm_juce
    PRIVATE
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        qm_juce_core
        juce::juce_recommended_config_flags)
# The framework would paint through System V shared memory segments that are world-writable and
# outlive a killed or crashed process until the next reboot (each window leaks its size in
# memory). Images sent over the X connection cost a millisecond for a window of this size.
target_compile_definitions(qm_juce PUBLIC JUCE_USE_XSHM=0)

# JUCE's graphics code is built against Debian's libpng and libjpeg when they are found.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(qm_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
qm_reexport_juce(qm_juce)
