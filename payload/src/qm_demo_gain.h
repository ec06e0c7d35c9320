/* The demo plug-in's one piece of signal processing, shared by its three formats: a mono gain
   with its amount in decibels, from the minimum (silent) to the maximum. */

#ifndef QM_DEMO_GAIN_H
#define QM_DEMO_GAIN_H

#include <math.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define QM_GAIN_MIN_DECIBELS (-90.0f)
#define QM_GAIN_MAX_DECIBELS 24.0f
#define QM_GAIN_DEFAULT_DECIBELS 0.0f

/* A step in the gain is spread over this long a ramp, so that it does not click. */
#define QM_GAIN_RAMP_SECONDS 0.001
#define QM_GAIN_DEFAULT_SAMPLE_RATE 48000.0

/* At or below the minimum the output is silent, as the control's range promises. */
static inline float qmGainFactor (float decibels)
{
    return decibels > QM_GAIN_MIN_DECIBELS ? powf (10.0f, decibels * 0.05f) : 0.0f;
}

/* NaN and +infinity are refused rather than clamped: a stored NaN silences the output for
   good, and +infinity is no amount a user meant. -infinity is silence, the lowest value, as
   any amount below the minimum is. */
static inline bool qmGainIsUsable (double decibels)
{
    return ! isnan (decibels) && decibels != INFINITY;
}

static inline float qmGainClamp (double decibels)
{
    return decibels < QM_GAIN_MIN_DECIBELS ? QM_GAIN_MIN_DECIBELS
         : decibels > QM_GAIN_MAX_DECIBELS ? QM_GAIN_MAX_DECIBELS
                                           : (float) decibels;
}

//==============================================================================
/* The factor applied on the audio thread, ramping linearly to each new target. Until the first
   frame after a reset nothing has sounded that could click, so a change then applies at once. */
typedef struct
{
    float factor;
    float target;
    float step;
    uint32_t framesLeft;
    uint32_t rampFrames;
    bool sounding;
} QmGainRamp;

static inline void qmRampSetSampleRate (QmGainRamp* ramp, double sampleRate)
{
    const double frames = sampleRate * QM_GAIN_RAMP_SECONDS;
    ramp->rampFrames = frames >= 1.0 && frames < 1.0e6 ? (uint32_t) (frames + 0.5) : 1;
}

/* At the value, with nothing sounded yet. */
static inline void qmRampSettle (QmGainRamp* ramp, float decibels)
{
    ramp->factor = ramp->target = qmGainFactor (decibels);
    ramp->step = 0.0f;
    ramp->framesLeft = 0;
    ramp->sounding = false;
}

static inline void qmRampTo (QmGainRamp* ramp, float decibels)
{
    const float target = qmGainFactor (decibels);

    if (! ramp->sounding)
    {
        ramp->factor = ramp->target = target;
        ramp->framesLeft = 0;
        return;
    }

    if (target == ramp->target)
        return;

    ramp->target = target;
    ramp->framesLeft = ramp->rampFrames;
    ramp->step = (target - ramp->factor) / (float) ramp->rampFrames;
}

/* True when the frames from here on are multiplied by zero until the next change. */
static inline bool qmRampIsSilent (const QmGainRamp* ramp)
{
    return ramp->framesLeft == 0 && ramp->target == 0.0f;
}

static inline float qmRampNextFactor (QmGainRamp* ramp)
{
    ramp->sounding = true;

    if (ramp->framesLeft == 0)
        return ramp->target;

    --ramp->framesLeft;
    ramp->factor = ramp->framesLeft == 0 ? ramp->target : ramp->factor + ramp->step;
    return ramp->factor;
}

/* Frames [begin, end) of one channel; reads each sample before writing it, so hosts may
   process in place. */
static inline void qmRampApply32 (QmGainRamp* ramp, const float* in, float* out, uint32_t begin, uint32_t end)
{
    for (uint32_t i = begin; i < end; ++i)
        out[i] = in[i] * qmRampNextFactor (ramp);
}

static inline void qmRampApply64 (QmGainRamp* ramp, const double* in, double* out, uint32_t begin, uint32_t end)
{
    for (uint32_t i = begin; i < end; ++i)
        out[i] = in[i] * qmRampNextFactor (ramp);
}

/* One block of one channel, processed in pieces between the parameter changes inside it. */
typedef struct
{
    QmGainRamp* ramp;
    const float* in32;
    float* out32;
    const double* in64;
    double* out64;
    uint32_t done;
    bool silent;
    bool ramped;
} QmGainBlock;

static inline QmGainBlock qmBlockStart32 (QmGainRamp* ramp, const float* in, float* out)
{
    const QmGainBlock block = { ramp, in, out, NULL, NULL, 0, true, false };
    return block;
}

static inline QmGainBlock qmBlockStart64 (QmGainRamp* ramp, const double* in, double* out)
{
    const QmGainBlock block = { ramp, NULL, NULL, in, out, 0, true, false };
    return block;
}

/* Processes the frames up to (not including) the given one; a change at that frame follows. */
static inline void qmBlockRunTo (QmGainBlock* block, uint32_t frame)
{
    if (frame <= block->done)
        return;

    block->silent = block->silent && qmRampIsSilent (block->ramp);
    block->ramped = block->ramped || block->ramp->framesLeft != 0;

    if (block->out32 != NULL)
        qmRampApply32 (block->ramp, block->in32, block->out32, block->done, frame);
    else
        qmRampApply64 (block->ramp, block->in64, block->out64, block->done, frame);

    block->done = frame;
}

/* A constant input stays constant under a gain that did not move in the block. */
static inline bool qmBlockIsConstant (const QmGainBlock* block, bool inputIsConstant)
{
    return block->silent || (inputIsConstant && ! block->ramped);
}

//==============================================================================
/* The parameter's value in decibels, shared between the host's main thread (controls, state)
   and its audio thread. A state loaded on the main thread is handed to the audio thread by
   the serial number: the audio thread takes the value when the number has moved on. */
typedef struct
{
    float decibels;
    uint32_t loads;
} QmGainShared;

static inline float qmSharedGet (const QmGainShared* shared)
{
    float decibels;
    __atomic_load (&shared->decibels, &decibels, __ATOMIC_RELAXED);
    return decibels;
}

/* A change the audio thread already applies (an event), or one only the controls show. */
static inline void qmSharedSet (QmGainShared* shared, float decibels)
{
    __atomic_store (&shared->decibels, &decibels, __ATOMIC_RELAXED);
}

/* A change the audio thread is to take up at its next block. */
static inline void qmSharedLoad (QmGainShared* shared, float decibels)
{
    qmSharedSet (shared, decibels);
    __atomic_add_fetch (&shared->loads, 1, __ATOMIC_RELEASE);
}

/* On the audio thread at the start of a block: ramps to a value loaded since the last block. */
static inline void qmSharedTakeLoaded (QmGainShared* shared, uint32_t* seenLoads, QmGainRamp* ramp)
{
    const uint32_t loads = __atomic_load_n (&shared->loads, __ATOMIC_ACQUIRE);

    if (loads != *seenLoads)
    {
        *seenLoads = loads;
        qmRampTo (ramp, qmSharedGet (shared));
    }
}

/* After activation or a reset: the audio thread starts at the current value, nothing pending. */
static inline void qmSharedSettle (QmGainShared* shared, uint32_t* seenLoads, QmGainRamp* ramp)
{
    *seenLoads = __atomic_load_n (&shared->loads, __ATOMIC_ACQUIRE);
    qmRampSettle (ramp, qmSharedGet (shared));
}

#endif
