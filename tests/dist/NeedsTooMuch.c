/* A program that needs more of the system than the installer may: zlib as a shared library,
   and hypot at glibc 2.35. The dependency check must name both. */

#include <math.h>
#include <stdio.h>
#include <zlib.h>

int main (int argc, char** argv)
{
    (void) argv;
    printf ("%s %f\n", zlibVersion(), hypot ((double) argc, 2.0));
    return 0;
}
