/* Linked into every program with --wrap=hypot,--wrap=hypotf,--wrap=arc4random_buf
   every call to hypot or hypotf lands here and goes on to the version every glibc has, so the
   program does not need glibc 2.35 for them. */

__asm__ (".symver qm_glibc_hypot, hypot@GLIBC_2.2.5");
__asm__ (".symver qm_glibc_hypotf, hypotf@GLIBC_2.2.5");

double qm_glibc_hypot (double x, double y);
float qm_glibc_hypotf (float x, float y);

double __wrap_hypot (double x, double y);
float __wrap_hypotf (float x, float y);

double __wrap_hypot (double x, double y)
{
    return qm_glibc_hypot (x, y);
}

float __wrap_hypotf (float x, float y)
{
    return qm_glibc_hypotf (x, y);
}

/* The static expat calls arc4random_buf (glibc 2.36) for its hash salt; getrandom (glibc 2.25)
   gives the same kernel randomness. */
#include <errno.h>
#include <stddef.h>
#include <sys/random.h>

void __wrap_arc4random_buf (void* buffer, size_t size);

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
            break;  /* only a salt: what was filled is enough */
        }
    }
}
