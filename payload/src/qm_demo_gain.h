/* The demo plug-in's one piece of signal processing, shared by its three formats: a mono gain
   with its amount in decibels, from the minimum (silent) to the maximum. */

#ifndef QM_DEMO_GAIN_H
#define QM_DEMO_GAIN_H

#include <math.h>

#define QM_GAIN_MIN_DECIBELS (-90.0f)
#define QM_GAIN_MAX_DECIBELS 24.0f
#define QM_GAIN_DEFAULT_DECIBELS 0.0f

/* At or below the minimum the output is silent, as the control's range promises. */
static inline float qmGainFactor (float decibels)
{
    return decibels > QM_GAIN_MIN_DECIBELS ? powf (10.0f, decibels * 0.05f) : 0.0f;
}

static inline float qmGainClamp (float decibels)
{
    return decibels < QM_GAIN_MIN_DECIBELS ? QM_GAIN_MIN_DECIBELS
         : decibels > QM_GAIN_MAX_DECIBELS ? QM_GAIN_MAX_DECIBELS
                                           : decibels;
}

#endif
