/* The demo plug-in's LV2 binary: the mono gain of qm_demo_gain.h, its amount in decibels.
   Ports and their ranges are described in dsp.ttl; the indices below must match it. */

#include "qm_demo_gain.h"

#include <lv2/core/lv2.h>

#include <stdint.h>
#include <stdlib.h>

#define QM_DEMO_URI "urn:quenmoor:qm505"

enum { portGain = 0, portInput = 1, portOutput = 2 };

/* decibels: the last usable value of the gain port, which the ramp heads for. */
typedef struct
{
    const float* gain;
    const float* input;
    float* output;
    float decibels;
    QmGainRamp ramp;
} DemoGain;

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                               const char* bundlePath, const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) bundlePath;
    (void) features;
    DemoGain* self = calloc (1, sizeof (DemoGain));

    if (self != NULL)
    {
        self->decibels = QM_GAIN_DEFAULT_DECIBELS;
        qmRampSetSampleRate (&self->ramp, sampleRate);
        qmRampSettle (&self->ramp, self->decibels);
    }

    return self;
}

static void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    DemoGain* self = (DemoGain*) instance;

    switch (port)
    {
        case portGain:   self->gain = (const float*) data; break;
        case portInput:  self->input = (const float*) data; break;
        case portOutput: self->output = (float*) data; break;
        default: break;
    }
}

static void activate (LV2_Handle instance)
{
    DemoGain* self = (DemoGain*) instance;
    qmRampSettle (&self->ramp, self->decibels);
}

/* The port's range is a hint hosts need not keep to: a value beyond it is clamped, NaN and the
   infinities leave the gain as it was. */
static void run (LV2_Handle instance, uint32_t numSamples)
{
    DemoGain* self = (DemoGain*) instance;
    const float port = *self->gain;

    if (qmGainIsUsable (port) && qmGainClamp (port) != self->decibels)
    {
        self->decibels = qmGainClamp (port);
        qmRampTo (&self->ramp, self->decibels);
    }

    QmGainBlock block = qmBlockStart32 (&self->ramp, self->input, self->output);
    qmBlockRunTo (&block, numSamples);
}

static void cleanup (LV2_Handle instance)
{
    free (instance);
}

static const void* extensionData (const char* uri)
{
    (void) uri;
    return NULL;
}

static const LV2_Descriptor descriptor =
{
    QM_DEMO_URI,
    instantiate,
    connectPort,
    activate,
    run,
    NULL,
    cleanup,
    extensionData
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
