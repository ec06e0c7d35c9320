/* Linked into every program (cmake/PortableLinking.cmake) so that it asks of the C library
   only what glibc 2.28 already has: whatever the program, its static C++ runtime and its
   static libraries call is bound, through the linker's --wrap=<name>, either to an older
   version of the same function or to a stand-in below.

   Each QM_OLD_VERSION line names a function that newer glibc releases gave a new symbol
   version (the pthread and dl functions moved into libc in 2.34, stat in 2.33, exp, log and
   pow in 2.29) and the older version every glibc since 2.28 still exports; the wrapper jumps
   there. PortableLinking.cmake reads these lines for the --wrap list. Old systems keep the
   pthread and dl functions in libpthread.so.0 and libdl.so.2, which the program names as
   needed libraries; on new ones those are empty and libc answers. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>

#if ! defined (__x86_64__)
 #error "The old symbol versions below are those of x86-64"
#endif

#define QM_OLD_VERSION(name, version)                              \
    __asm__ (".symver qm_old_" #name ", " #name "@" version "\n"   \
             ".globl __wrap_" #name "\n"                           \
             ".type __wrap_" #name ", @function\n"                 \
             "__wrap_" #name ":\n"                                 \
             "    jmp qm_old_" #name "@PLT\n"                      \
             ".size __wrap_" #name ", . - __wrap_" #name "\n");

QM_OLD_VERSION (dladdr, "GLIBC_2.2.5")
QM_OLD_VERSION (dlclose, "GLIBC_2.2.5")
QM_OLD_VERSION (dlerror, "GLIBC_2.2.5")
QM_OLD_VERSION (dlinfo, "GLIBC_2.3.3")
QM_OLD_VERSION (dlopen, "GLIBC_2.2.5")
QM_OLD_VERSION (dlsym, "GLIBC_2.2.5")
QM_OLD_VERSION (dlvsym, "GLIBC_2.2.5")
QM_OLD_VERSION (__pthread_key_create, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_attr_getstack, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_attr_setstacksize, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_cancel, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_create, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_detach, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_getattr_np, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_getspecific, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_join, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_key_create, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_key_delete, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_kill, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_mutex_trylock, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_mutexattr_destroy, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_mutexattr_init, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_mutexattr_setprotocol, "GLIBC_2.4")
QM_OLD_VERSION (pthread_mutexattr_settype, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_once, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_setaffinity_np, "GLIBC_2.3.4")   /* 2.3.3 is an older interface */
QM_OLD_VERSION (pthread_setname_np, "GLIBC_2.12")
QM_OLD_VERSION (pthread_setspecific, "GLIBC_2.2.5")
QM_OLD_VERSION (pthread_sigmask, "GLIBC_2.2.5")
/* 2.29 rewrote these; on a newer glibc the old versions compute the same results. */
QM_OLD_VERSION (exp, "GLIBC_2.2.5")
QM_OLD_VERSION (log, "GLIBC_2.2.5")
QM_OLD_VERSION (pow, "GLIBC_2.2.5")
QM_OLD_VERSION (exp2, "GLIBC_2.2.5")
QM_OLD_VERSION (log2, "GLIBC_2.2.5")
/* Bound to their first version rather than the rewrite of glibc 2.35: same results. */
QM_OLD_VERSION (hypot, "GLIBC_2.2.5")
QM_OLD_VERSION (hypotf, "GLIBC_2.2.5")

/* Each function below is wrapped as well (the --wrap list is made of the __wrap_ names in this
   file). Before glibc 2.33 stat and its kin were inline calls of these versioned entry points,
   which every later glibc still exports. */
#define QM_STAT_VERSION 1  /* _STAT_VER_LINUX on x86-64 */

int qm_old_xstat (int version, const char* path, struct stat* buffer);
int qm_old_lxstat (int version, const char* path, struct stat* buffer);
int qm_old_fxstat (int version, int descriptor, struct stat* buffer);
int qm_old_fxstatat (int version, int folder, const char* path, struct stat* buffer, int flags);
__asm__ (".symver qm_old_xstat, __xstat@GLIBC_2.2.5");
__asm__ (".symver qm_old_lxstat, __lxstat@GLIBC_2.2.5");
__asm__ (".symver qm_old_fxstat, __fxstat@GLIBC_2.2.5");
__asm__ (".symver qm_old_fxstatat, __fxstatat@GLIBC_2.4");

int __wrap_stat (const char* path, struct stat* buffer);
int __wrap_stat64 (const char* path, struct stat* buffer);
int __wrap_lstat (const char* path, struct stat* buffer);
int __wrap_lstat64 (const char* path, struct stat* buffer);
int __wrap_fstat (int descriptor, struct stat* buffer);
int __wrap_fstat64 (int descriptor, struct stat* buffer);
int __wrap_fstatat (int folder, const char* path, struct stat* buffer, int flags);
int __wrap_fstatat64 (int folder, const char* path, struct stat* buffer, int flags);

int __wrap_stat (const char* path, struct stat* buffer)      { return qm_old_xstat (QM_STAT_VERSION, path, buffer); }
int __wrap_stat64 (const char* path, struct stat* buffer)    { return qm_old_xstat (QM_STAT_VERSION, path, buffer); }
int __wrap_lstat (const char* path, struct stat* buffer)     { return qm_old_lxstat (QM_STAT_VERSION, path, buffer); }
int __wrap_lstat64 (const char* path, struct stat* buffer)   { return qm_old_lxstat (QM_STAT_VERSION, path, buffer); }
int __wrap_fstat (int descriptor, struct stat* buffer)       { return qm_old_fxstat (QM_STAT_VERSION, descriptor, buffer); }
int __wrap_fstat64 (int descriptor, struct stat* buffer)     { return qm_old_fxstat (QM_STAT_VERSION, descriptor, buffer); }

int __wrap_fstatat (int folder, const char* path, struct stat* buffer, int flags)
{
    return qm_old_fxstatat (QM_STAT_VERSION, folder, path, buffer, flags);
}

int __wrap_fstatat64 (int folder, const char* path, struct stat* buffer, int flags)
{
    return qm_old_fxstatat (QM_STAT_VERSION, folder, path, buffer, flags);
}

/* Since glibc 2.34 the start code leaves the program's constructors to __libc_start_main,
   which older releases do not do: they expect the start code to pass a function that runs
   them. Every glibc calls the function it is given, so the program always passes its own. */
typedef int (*qm_main_function) (int, char**, char**);
typedef void (*qm_init_function) (int, char**, char**);

int qm_old_libc_start_main (qm_main_function main, int argc, char** argv, qm_init_function init,
                            void (*fini) (void), void (*rtld_fini) (void), void* stack_end);
__asm__ (".symver qm_old_libc_start_main, __libc_start_main@GLIBC_2.2.5");

extern void _init (void);
extern qm_init_function __init_array_start[] __attribute__ ((visibility ("hidden")));
extern qm_init_function __init_array_end[] __attribute__ ((visibility ("hidden")));

static void qm_run_constructors (int argc, char** argv, char** environment)
{
    _init();

    for (qm_init_function* constructor = __init_array_start; constructor < __init_array_end; ++constructor)
        (*constructor) (argc, argv, environment);
}

int __wrap___libc_start_main (qm_main_function main, int argc, char** argv, qm_init_function init,
                              void (*fini) (void), void (*rtld_fini) (void), void* stack_end);

int __wrap___libc_start_main (qm_main_function main, int argc, char** argv, qm_init_function init,
                              void (*fini) (void), void (*rtld_fini) (void), void* stack_end)
{
    return qm_old_libc_start_main (main, argc, argv, init != NULL ? init : qm_run_constructors,
                                   fini, rtld_fini, stack_end);
}

/* The C++ runtime skips atomic reference counts while this says the process has one thread;
   glibc 2.32 added it. Never claiming that is always correct, if a little slower. */
char __wrap___libc_single_threaded = 0;

/* A function of newer glibc releases, looked up once in the running C library. */
static void* qm_find_in_libc (const char* name, const char* version)
{
    return dlvsym (RTLD_DEFAULT, name, version);
}

#define QM_NOT_LOOKED_UP ((void*) 1)

static void* qm_lookup_once (void** cache, const char* name, const char* version)
{
    void* found = __atomic_load_n (cache, __ATOMIC_ACQUIRE);

    if (found == QM_NOT_LOOKED_UP)
    {
        found = qm_find_in_libc (name, version);
        __atomic_store_n (cache, found, __ATOMIC_RELEASE);
    }

    return found;
}

/* Waits on the monotonic clock (glibc 2.30) come from std::condition_variable. Without the
   real function, the deadline is moved onto the system clock; a wait that ends early is a
   spurious wake-up, which every caller already allows for. */
typedef int (*qm_clockwait_function) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);

int __wrap_pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                                   const struct timespec* deadline);

int __wrap_pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                                   const struct timespec* deadline)
{
    static void* native = QM_NOT_LOOKED_UP;
    const qm_clockwait_function clockwait = (qm_clockwait_function) qm_lookup_once (&native, "pthread_cond_clockwait", "GLIBC_2.30");

    if (clockwait != NULL)
        return clockwait (condition, mutex, clock, deadline);

    if (clock == CLOCK_REALTIME)
        return pthread_cond_timedwait (condition, mutex, deadline);

    if (clock != CLOCK_MONOTONIC)
        return EINVAL;

    struct timespec now, system_now;
    clock_gettime (CLOCK_MONOTONIC, &now);
    clock_gettime (CLOCK_REALTIME, &system_now);

    const int64_t nanoseconds = 1000000000;
    int64_t remaining = ((int64_t) deadline->tv_sec - now.tv_sec) * nanoseconds + (deadline->tv_nsec - now.tv_nsec);

    if (remaining < 0)
        remaining = 0;

    const int64_t target = (int64_t) system_now.tv_nsec + remaining % nanoseconds;
    struct timespec system_deadline;
    system_deadline.tv_sec = system_now.tv_sec + (time_t) (remaining / nanoseconds + target / nanoseconds);
    system_deadline.tv_nsec = (long) (target % nanoseconds);
    return pthread_cond_timedwait (condition, mutex, &system_deadline);
}

/* The unwinder asks glibc 2.35 which loaded object holds an address; older releases are
   asked the way the unwinder asked them before, object by object. */
typedef int (*qm_find_object_function) (void*, struct dl_find_object*);

struct qm_object_search
{
    uintptr_t address;
    struct dl_find_object* result;
    int found;
};

static int qm_search_object (struct dl_phdr_info* info, size_t size, void* data)
{
    (void) size;
    struct qm_object_search* search = data;
    uintptr_t start = UINTPTR_MAX, end = 0;
    const void* frames = NULL;
    int contains = 0;

    for (ElfW (Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW (Phdr)* header = &info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + header->p_vaddr;

        if (header->p_type == PT_LOAD)
        {
            contains = contains || (search->address >= begin && search->address < begin + header->p_memsz);
            start = begin < start ? begin : start;
            end = begin + header->p_memsz > end ? begin + header->p_memsz : end;
        }
        else if (header->p_type == PT_GNU_EH_FRAME)
        {
            frames = (const void*) begin;
        }
    }

    if (! contains)
        return 0;

    search->result->dlfo_flags = 0;
    search->result->dlfo_map_start = (void*) start;
    search->result->dlfo_map_end = (void*) end;
    search->result->dlfo_link_map = NULL;
    search->result->dlfo_eh_frame = (void*) frames;
    search->found = 1;
    return 1;
}

int __wrap__dl_find_object (void* address, struct dl_find_object* result);

int __wrap__dl_find_object (void* address, struct dl_find_object* result)
{
    static void* native = QM_NOT_LOOKED_UP;
    const qm_find_object_function find = (qm_find_object_function) qm_lookup_once (&native, "_dl_find_object", "GLIBC_2.35");

    if (find != NULL)
        return find (address, result);

    struct qm_object_search search = { (uintptr_t) address, result, 0 };
    dl_iterate_phdr (qm_search_object, &search);
    return search.found ? 0 : -1;
}

/* The static expat (its hash salt) and the C++ runtime's std::random_device call the
   arc4random family of glibc 2.36; getrandom (glibc 2.25) gives the same kernel randomness. */
void __wrap_arc4random_buf (void* buffer, size_t size);
uint32_t __wrap_arc4random (void);

void __wrap_arc4random_buf (void* buffer, size_t size)
{
    unsigned char* bytes = buffer;

    while (size > 0)
    {
        const ssize_t got = getrandom (bytes, size, 0);

        if (got > 0)
        {
            bytes += got;
            size -= (size_t) got;
        }
        else if (errno != EINTR)
        {
            break;  /* nothing better to wait for: the caller gets what was filled */
        }
    }
}

uint32_t __wrap_arc4random (void)
{
    uint32_t value = 0;
    __wrap_arc4random_buf (&value, sizeof (value));
    return value;
}
