/* The gain as text, in states and in the host's controls, the same under every locale: written
   with a point, read with a point or a comma (states saved under a comma locale hold one).
   Main thread only: the locale is switched for the calling thread alone. */

#ifndef QM_DEMO_TEXT_H
#define QM_DEMO_TEXT_H

#include "qm_demo_gain.h"

#include <ctype.h>
#include <locale.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* snprintf in the C locale's number format. */
static inline void qmFormatNumber (char* text, size_t capacity, const char* format, ...)
{
    const locale_t numeric = newlocale (LC_NUMERIC_MASK, "C", (locale_t) 0);
    const locale_t previous = numeric != (locale_t) 0 ? uselocale (numeric) : (locale_t) 0;

    va_list arguments;
    va_start (arguments, format);
    vsnprintf (text, capacity, format, arguments);
    va_end (arguments);

    if (numeric != (locale_t) 0)
    {
        uselocale (previous);
        freelocale (numeric);
    }
}

/* Parses a number of decibels, optionally followed by "dB"; refuses anything else after it and
   values that are not finite. */
static inline bool qmParseDecibels (const char* text, double* decibels)
{
    enum { capacity = 64 };
    char copy[capacity];
    size_t length = 0;

    for (; text[length] != 0 && length + 1 < capacity; ++length)
        copy[length] = text[length] == ',' ? '.' : text[length];

    if (text[length] != 0)
        return false;

    copy[length] = 0;

    const locale_t numeric = newlocale (LC_NUMERIC_MASK, "C", (locale_t) 0);

    if (numeric == (locale_t) 0)
        return false;

    const locale_t previous = uselocale (numeric);
    char* end = NULL;
    const double value = strtod (copy, &end);
    uselocale (previous);
    freelocale (numeric);

    if (end == copy)
        return false;

    while (isspace ((unsigned char) *end))
        ++end;

    if ((end[0] == 'd' || end[0] == 'D') && (end[1] == 'b' || end[1] == 'B'))
        end += 2;

    while (isspace ((unsigned char) *end))
        ++end;

    if (*end != 0 || ! qmGainIsUsable (value))
        return false;

    *decibels = value;
    return true;
}

#endif
