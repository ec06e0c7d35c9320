# QM_SANITIZE: the sanitizers (e.g. "address;undefined") that JUCE, the installer's own code,
# the tests and the benchmarks are built with; everything linked against qm_juce gets them
# through the interface library qm_sanitizers. `make test-asan` builds Debug that way with clang
# and QM_FUZZ on, and runs the whole suite; `make fuzz` runs the fuzz targets of that build.
#
# The demo plug-ins are left uninstrumented on purpose: they are payload, packed into the
# archives byte for byte as they ship, and the tests load them into Debian's LV2 host tools
# (lilv, lv2apply), which are not instrumented and cannot load an instrumented module without
# the sanitizer runtime preloaded. Built plain, they load as they would for a user.
#
# Every instrumented program carries its default options (SanitizerDefaults.cpp), so that
# ctest, the end-to-end scripts and a run by hand all behave the same without any environment.
# No leak is suppressed: the X libraries stay loaded to the end instead (see there).
#
# QM_FUZZ (clang only) adds the coverage libFuzzer steers by; see cmake/Fuzzing.cmake.

set(QM_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address;undefined")
option(QM_FUZZ "Build the libFuzzer targets in tests/fuzz (clang only)" OFF)

add_library(qm_sanitizers INTERFACE)

set(qm_sanitizer_list ${QM_SANITIZE})
if(QM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QM_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer comes with it")
    endif()
    list(APPEND qm_sanitizer_list fuzzer-no-link)
endif()

if(qm_sanitizer_list)
    list(JOIN qm_sanitizer_list "," sanitizers)
    target_compile_options(qm_sanitizers INTERFACE
        "-fsanitize=${sanitizers}" -fno-omit-frame-pointer)
    target_link_options(qm_sanitizers INTERFACE "-fsanitize=${sanitizers}")

    add_library(qm_sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp")
    target_link_libraries(qm_sanitizers INTERFACE $<TARGET_OBJECTS:qm_sanitizer_defaults>)
endif()
