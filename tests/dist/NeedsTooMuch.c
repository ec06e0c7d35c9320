/* A program that needs more of the system than the installer may: zlib as a shared library,
   hypot at glibc 2.35 and exp at glibc 2.29. The dependency check must name all three. */

#include <math.h>
#include <stdio.h>
#include <zlib.h>

int main (int argc, char** argv)
{
    (void) argv;
    printf ("%s %f %f\n", zlibVersion(), hypot ((double) argc, 2.0), exp ((double) argc));
    return 0;
}
