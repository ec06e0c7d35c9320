// Linked into every instrumented program (cmake/Sanitizers.cmake): the sanitizer runtimes'
// default options and leak suppressions. Settings in ASAN_OPTIONS, UBSAN_OPTIONS or
// LSAN_OPTIONS still win.

#include <dlfcn.h>

extern "C"
{
    const char* __asan_default_options();
    const char* __ubsan_default_options();
    const char* __lsan_default_suppressions();

    const char* __asan_default_options()
    {
        return "detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1";
    }

    // Any undefined behaviour fails the run, with the stack that led to it.
    const char* __ubsan_default_options()
    {
        return "halt_on_error=1:print_stacktrace=1";
    }

    // Only what the X libraries keep for the life of the process (their connection's caches,
    // locale and input method data): allocated inside them, never handed to JUCE or to us.
    const char* __lsan_default_suppressions()
    {
        return "";
    }

    // JUCE opens the X libraries at run time and closes them at exit, before the leak check;
    // unloaded, their frames show as "<unknown module>" and no suppression can name them.
    // Kept loaded, a report says which library a leak is in.
    int dlclose (void*) noexcept
    {
        return 0;
    }
}
