// Default options of the sanitizer runtimes, linked into every instrumented program
// (cmake/Sanitizers.cmake). Settings in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still win.

extern "C"
{
    const char* __asan_default_options();
    const char* __ubsan_default_options();
    const char* __lsan_default_suppressions();

    const char* __asan_default_options()
    {
        return "detect_leaks=1:check_initialization_order=1:strict_init_order=1"
               ":detect_stack_use_after_return=1:abort_on_error=1";
    }

    // Any undefined behaviour fails the run, with the stack that led to it.
    const char* __ubsan_default_options()
    {
        return "halt_on_error=1:print_stacktrace=1";
    }

    const char* __lsan_default_suppressions()
    {
        return "";
    }
}
