// Linked into every instrumented program (cmake/Sanitizers.cmake): the sanitizer runtimes'
// default options, which ASAN_OPTIONS and UBSAN_OPTIONS can still override.

#include <dlfcn.h>

extern "C"
{
    const char* __asan_default_options();
    const char* __ubsan_default_options();
    const char* __tsan_default_options();
    const char* __tsan_default_suppressions();

    const char* __asan_default_options()
    {
        return "detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1";
    }

    // Any undefined behaviour fails the run, with the stack that led to it.
    const char* __ubsan_default_options()
    {
        return "halt_on_error=1:print_stacktrace=1";
    }

    // The first race fails the run, with both threads' stacks.
    const char* __tsan_default_options()
    {
        return "halt_on_error=1:second_deadlock_stack=1";
    }

    // glibc's mktime and localtime set the time zone up under a lock of the C library's own,
    // which the uninstrumented library hides from ThreadSanitizer: two threads reading zip dates
    // at once would read as a race inside tzset.
    const char* __tsan_default_suppressions()
    {
        return "race:tzset_internal\n";
    }

    // JUCE opens the X libraries at run time and closes them at exit, before the leak check.
    // What an X library keeps for the life of the process hangs off its own globals; unloaded,
    // those globals are no longer looked at, and its caches would be reported as leaks from
    // "<unknown module>". Kept loaded, nothing of theirs is reported and no suppression is needed.
    int dlclose (void*) noexcept
    {
        return 0;
    }
}
