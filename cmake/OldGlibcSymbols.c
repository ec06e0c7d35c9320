/* Linked into every program with --wrap=hypot,--wrap=hypotf (cmake/PortableLinking.cmake):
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
