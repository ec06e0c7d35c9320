# qm_add_fuzz_targets(<folder>): every <folder>/Fuzz<Name>.cpp is a libFuzzer target
# (LLVMFuzzerTestOneInput only) whose seeds are the files in <folder>/seeds/<Name>/.
#
# Either way the CTest test fuzz.<Name> runs the target once over each seed, so that every
# seed, and so every crash once it is added there, is a regression case:
# - normal build: fuzz_<Name> is the target with a small main that does just that (ReplayMain.cpp);
# - QM_FUZZ build (clang, the sanitized build of `make test-asan`): fuzz_<Name> is the libFuzzer
#   program, which replays with -runs=0; the target qm_fuzzers builds them all, and
#   tests/fuzz/run_fuzzers.sh runs each for a fixed time (`make fuzz`).
#
# The targets link qm_gui, which holds every reader they call.

function(qm_add_fuzz_targets folder)
    file(GLOB sources CONFIGURE_DEPENDS "${folder}/Fuzz*.cpp")
    add_custom_target(qm_fuzzers)

    foreach(source IN LISTS sources)
        get_filename_component(file_name "${source}" NAME_WE)
        string(REGEX REPLACE "^Fuzz" "" name "${file_name}")
        set(target "fuzz_${name}")
        set(seeds "${folder}/seeds/${name}")

        if(QM_FUZZ)
            add_executable(${target} "${source}")
            target_link_options(${target} PRIVATE -fsanitize=fuzzer)
            add_test(NAME "fuzz.${name}" COMMAND ${target} -runs=0 "${seeds}")
        else()
            add_executable(${target} "${source}" "${folder}/ReplayMain.cpp")
            add_test(NAME "fuzz.${name}" COMMAND ${target} "${seeds}")
        endif()
        set_tests_properties("fuzz.${name}" PROPERTIES TIMEOUT 300)

        target_link_libraries(${target} PRIVATE qm_gui juce::juce_recommended_warning_flags)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
        add_dependencies(qm_fuzzers ${target})
        list(APPEND names "${name}")
    endforeach()

    # For the runner: which targets there are.
    list(JOIN names "\n" name_lines)
    file(WRITE "${CMAKE_BINARY_DIR}/fuzz/targets.txt" "${name_lines}\n")
endfunction()
