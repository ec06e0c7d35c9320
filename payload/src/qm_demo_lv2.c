/* The demo plug-in's LV2 binary: the mono gain of qm_demo_gain.h, its amount in decibels.
   Ports and their ranges are described in dsp.ttl; the indices below must match it. */

#include "qm_demo_gain.h"

#include <lv2/core/lv2.h>

#include <stdint.h>
#include <stdlib.h>

#define QM_DEMO_URI "urn:quenmoor:qm505"

enum { portGain = 0, portInput = 1, portOutput = 2 };

typedef struct
{
    const float* gain;
    const float* input;
    float* output;
} DemoGain;

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                               const char* bundlePath, const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) sampleRate;
    (void) bundlePath;
    (void) features;
    return calloc (1, sizeof (DemoGain));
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

static void run (LV2_Handle instance, uint32_t numSamples)
{
    const DemoGain* self = (const DemoGain*) instance;
    const float factor = qmGainFactor (*self->gain);

    /* Reads each sample before writing it, so hosts may process in place. */
    for (uint32_t i = 0; i < numSamples; ++i)
        self->output[i] = self->input[i] * factor;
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
    NULL,
    run,
    NULL,
    cleanup,
    extensionData
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
