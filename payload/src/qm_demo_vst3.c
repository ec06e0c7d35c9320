/* The demo plug-in's VST3 binary: the mono gain of qm_demo_gain.h with one parameter, its
   amount in decibels. One object is component, audio processor and edit controller at once,
   which the format allows and hosts find by asking the component for the controller.

   The interfaces are laid out here from the format's published ABI, only as far as this
   plug-in uses them: a COM-style object is a pointer to a table of functions that take the
   object first; interface ids are in the byte order of non-Windows builds. The class list must
   match Contents/Resources/moduleinfo.json (payload/vst3/moduleinfo.json.in). */

#include "qm_demo_gain.h"
#include "qm_demo_text.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Marks the three module entry points at the end of the file as exported, so the host can find
// them by name even when the library is built with hidden default visibility.
#define QM_EXPORT __attribute__ ((visibility ("default")))

typedef int32_t Result;
typedef uint8_t TBool;
typedef char Tuid[16];
typedef uint16_t Char16;

// resultOk and resultTrue are both 0, so a "true" answer also counts as success; any check against
// resultOk accepts it. resultFalse is 1.
enum { resultOk = 0, resultTrue = 0, resultFalse = 1, noInterface = -1, invalidArgument = 2, notImplemented = 3 };

// Interface ids are compared by sameId byte for byte, all 16 bytes, so each table must hold
// exactly the bytes the host sends.
static const Tuid unknownIid =
    { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, (char) 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };
static const Tuid pluginBaseIid =
    { 0x22, (char) 0x88, (char) 0x8D, (char) 0xDB, 0x15, 0x6E, 0x45, (char) 0xAE, (char) 0x83, 0x58, (char) 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25 };
static const Tuid factoryIid =
    { 0x7A, 0x4D, (char) 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, (char) 0xAE, (char) 0xD9, (char) 0xD2, (char) 0xEE, 0x0B, 0x43, (char) 0xBF, (char) 0x9F };
static const Tuid factory2Iid =
    { 0x00, 0x07, (char) 0xB6, 0x50, (char) 0xF2, 0x4B, 0x4C, 0x0B, (char) 0xA4, 0x64, (char) 0xED, (char) 0xB9, (char) 0xF0, 0x0B, 0x2A, (char) 0xBB };
static const Tuid componentIid =
    { (char) 0xE8, 0x31, (char) 0xFF, 0x31, (char) 0xF2, (char) 0xD5, 0x43, 0x01, (char) 0x92, (char) 0x8E, (char) 0xBB, (char) 0xEE, 0x25, 0x69, 0x78, 0x02 };
static const Tuid audioProcessorIid =
    { 0x42, 0x04, 0x3F, (char) 0x99, (char) 0xB7, (char) 0xDA, 0x45, 0x3C, (char) 0xA5, 0x69, (char) 0xE7, (char) 0x9D, (char) 0x9A, (char) 0xAE, (char) 0xC3, 0x3D };
static const Tuid editControllerIid =
    { (char) 0xDC, (char) 0xD7, (char) 0xBB, (char) 0xE3, 0x77, 0x42, 0x44, (char) 0x8D, (char) 0xA8, 0x74, (char) 0xAA, (char) 0xCC, (char) 0x97, (char) 0x9C, 0x75, (char) 0x9E };

/* The demo's own class id; moduleinfo.json carries it as hex. */
static const Tuid gainClassId =
    { 0x51, 0x4D, 0x35, 0x30, 0x35, 0x47, 0x61, 0x69, 0x6E, 0x44, 0x65, 0x6D, 0x6F, 0x56, 0x53, 0x54 };

// A null id from the host compares unequal, so queryInterface and createInstance refuse it instead
// of reading through it; b is always one of the static ids here.
static bool sameId (const char* a, const char* b)
{
    return a != NULL && memcmp (a, b, sizeof (Tuid)) == 0;
}

//==============================================================================
// The structures the interfaces exchange.
typedef struct
{
    // Fixed-size text fields: copyText truncates longer strings to fit and always leaves a
    // terminator.
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
} FactoryInfo;

// Tells the host that the factory's Char16 strings, such as bus names and parameter titles, are
// 16-bit text.
enum { factoryFlagUnicode = 1 << 4 };

typedef struct
{
    Tuid cid;
    int32_t cardinality;
    char category[32];
    char name[64];
} ClassInfo;

typedef struct
{
    Tuid cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
} ClassInfo2;

// manyInstances is the cardinality reported for the one class: the host may create any number of
// instances.
enum { manyInstances = 0x7FFFFFFF, simpleModeSupported = 1 << 1 };

enum { mediaAudio = 0, mediaEvent = 1 };
enum { busInput = 0, busOutput = 1 };
// busDefaultActive is set on both audio buses in componentGetBusInfo, so the host starts them
// switched on.
enum { busMain = 0, busDefaultActive = 1 << 0 };

typedef struct
{
    int32_t mediaType;
    int32_t direction;
    int32_t channelCount;
    Char16 name[128];
    int32_t busType;
    uint32_t flags;
} BusInfo;

typedef uint64_t SpeakerArrangement;
// One speaker bit: processorSetBusArrangements accepts only this arrangement, on exactly one input
// and one output.
static const SpeakerArrangement monoArrangement = 1 << 19;

// Chooses how processorProcess reads channelBuffers: as float for sample32, as double for anything
// else that passed setup.
enum { sample32 = 0, sample64 = 1 };

typedef struct
{
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
} ProcessSetup;

typedef struct
{
    int32_t numChannels;
    // Bit 0 stands for channel 0. processorProcess reads the input's bit 0 and sets the output's
    // bit 0.
    uint64_t silenceFlags;
    // One pointer per channel, of float or double as the block's symbolicSampleSize says.
    void** channelBuffers;
} AudioBusBuffers;

typedef struct ParameterChanges ParameterChanges;

typedef struct
{
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    ParameterChanges* inputParameterChanges;
    ParameterChanges* outputParameterChanges;
    void* inputEvents;
    void* outputEvents;
    void* processContext;
} ProcessData;

typedef struct
{
    uint32_t id;
    Char16 title[128];
    Char16 shortTitle[128];
    Char16 units[128];
    int32_t stepCount;
    double defaultNormalizedValue;
    int32_t unitId;
    int32_t flags;
} ParameterInfo;

// The only flag set on the parameter: the host may record and play back its changes.
enum { parameterCanAutomate = 1 << 0 };

//==============================================================================
// Host objects the plug-in calls: parameter changes and state streams.
typedef struct ParamValueQueue ParamValueQueue;

// The order of these function pointers is the layout the host calls through, so entries must not
// be moved, added or removed.
typedef struct
{
    Result (*queryInterface) (ParamValueQueue* self, const Tuid iid, void** object);
    uint32_t (*addRef) (ParamValueQueue* self);
    uint32_t (*release) (ParamValueQueue* self);
    uint32_t (*getParameterId) (ParamValueQueue* self);
    int32_t (*getPointCount) (ParamValueQueue* self);
    Result (*getPoint) (ParamValueQueue* self, int32_t index, int32_t* sampleOffset, double* value);
} ParamValueQueueFunctions;

struct ParamValueQueue
{
    const ParamValueQueueFunctions* functions;
};

typedef struct
{
    Result (*queryInterface) (ParameterChanges* self, const Tuid iid, void** object);
    uint32_t (*addRef) (ParameterChanges* self);
    uint32_t (*release) (ParameterChanges* self);
    int32_t (*getParameterCount) (ParameterChanges* self);
    ParamValueQueue* (*getParameterData) (ParameterChanges* self, int32_t index);
} ParameterChangesFunctions;

struct ParameterChanges
{
    const ParameterChangesFunctions* functions;
};

typedef struct Stream Stream;

typedef struct
{
    Result (*queryInterface) (Stream* self, const Tuid iid, void** object);
    uint32_t (*addRef) (Stream* self);
    uint32_t (*release) (Stream* self);
    Result (*read) (Stream* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
    Result (*write) (Stream* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
} StreamFunctions;

struct Stream
{
    const StreamFunctions* functions;
};

//==============================================================================
// The plug-in object: three interface pointers, one per interface it implements.
typedef struct DemoGain DemoGain;

// The three tables below are laid out in the order the host calls them, so each one must keep its
// slots as they are; initialize and terminate also sit at the same positions in the controller's
// table.
typedef struct
{
    Result (*queryInterface) (void* self, const Tuid iid, void** object);
    uint32_t (*addRef) (void* self);
    uint32_t (*release) (void* self);
    Result (*initialize) (void* self, void* context);
    Result (*terminate) (void* self);
    Result (*getControllerClassId) (void* self, Tuid classId);
    Result (*setIoMode) (void* self, int32_t mode);
    int32_t (*getBusCount) (void* self, int32_t type, int32_t direction);
    Result (*getBusInfo) (void* self, int32_t type, int32_t direction, int32_t index, BusInfo* bus);
    Result (*getRoutingInfo) (void* self, void* inInfo, void* outInfo);
    Result (*activateBus) (void* self, int32_t type, int32_t direction, int32_t index, TBool state);
    Result (*setActive) (void* self, TBool state);
    Result (*setState) (void* self, Stream* state);
    Result (*getState) (void* self, Stream* state);
} ComponentFunctions;

typedef struct
{
    Result (*queryInterface) (void* self, const Tuid iid, void** object);
    uint32_t (*addRef) (void* self);
    uint32_t (*release) (void* self);
    Result (*setBusArrangements) (void* self, SpeakerArrangement* inputs, int32_t numIns,
                                  SpeakerArrangement* outputs, int32_t numOuts);
    Result (*getBusArrangement) (void* self, int32_t direction, int32_t index, SpeakerArrangement* arrangement);
    Result (*canProcessSampleSize) (void* self, int32_t symbolicSampleSize);
    uint32_t (*getLatencySamples) (void* self);
    Result (*setupProcessing) (void* self, ProcessSetup* setup);
    Result (*setProcessing) (void* self, TBool state);
    Result (*process) (void* self, ProcessData* data);
    uint32_t (*getTailSamples) (void* self);
} ProcessorFunctions;

typedef struct
{
    Result (*queryInterface) (void* self, const Tuid iid, void** object);
    uint32_t (*addRef) (void* self);
    uint32_t (*release) (void* self);
    Result (*initialize) (void* self, void* context);
    Result (*terminate) (void* self);
    Result (*setComponentState) (void* self, Stream* state);
    Result (*setState) (void* self, Stream* state);
    Result (*getState) (void* self, Stream* state);
    int32_t (*getParameterCount) (void* self);
    Result (*getParameterInfo) (void* self, int32_t index, ParameterInfo* info);
    Result (*getParamStringByValue) (void* self, uint32_t id, double normalized, Char16* text);
    Result (*getParamValueByString) (void* self, uint32_t id, const Char16* text, double* normalized);
    double (*normalizedParamToPlain) (void* self, uint32_t id, double normalized);
    double (*plainParamToNormalized) (void* self, uint32_t id, double plain);
    double (*getParamNormalized) (void* self, uint32_t id);
    Result (*setParamNormalized) (void* self, uint32_t id, double value);
    Result (*setComponentHandler) (void* self, void* handler);
    void* (*createView) (void* self, const char* name);
} ControllerFunctions;

struct DemoGain
{
    // The host gets the address of one of these three fields as its object pointer, and calls each
    // function with that address as self. fromComponent, fromProcessor and fromController subtract
    // the field's offset to get back to the DemoGain.
    const ComponentFunctions* component;
    const ProcessorFunctions* processor;
    const ControllerFunctions* controller;
    // Starts at 1 in factoryCreateInstance, and the object is freed when it falls to 0.
    uint32_t references;

    /* The gain as the host's controls and the saved state know it: set by the controller on the
       host's main thread (also while the plug-in is switched off and nothing is processed), by
       the host's changes on the audio thread, and by loading a state. */
    QmGainShared gain;

    /* The audio thread's own: the ramp, and the loaded states it has taken up. */
    QmGainRamp ramp;
    // The value of gain.loads that the audio thread last took; a different count at the start of a
    // block means a state was loaded in between.
    uint32_t seenLoads;
};

// The only parameter id. Queries for any other id are refused or answered with 0.0.
enum { gainParamId = 0 };

static DemoGain* fromComponent (void* self)  { return (DemoGain*) ((char*) self - offsetof (DemoGain, component)); }
static DemoGain* fromProcessor (void* self)  { return (DemoGain*) ((char*) self - offsetof (DemoGain, processor)); }
static DemoGain* fromController (void* self) { return (DemoGain*) ((char*) self - offsetof (DemoGain, controller)); }

// Clamps first, so a value outside the range is pinned to it. For example 0 dB gives (0 + 90) /
// 114 ≈ 0.789, -90 dB gives 0 and 24 dB gives 1.
static double toNormalized (float decibels)
{
    return (qmGainClamp (decibels) - QM_GAIN_MIN_DECIBELS) / (QM_GAIN_MAX_DECIBELS - QM_GAIN_MIN_DECIBELS);
}

/* NaN is refused before this: it would pass the clamp. */
static float toDecibels (double normalized)
{
    // Pins the input to [0, 1], then maps it linearly: 0.5 gives -90 + 0.5 × 114 = -33 dB.
    const double clamped = normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
    return (float) (QM_GAIN_MIN_DECIBELS + clamped * (QM_GAIN_MAX_DECIBELS - QM_GAIN_MIN_DECIBELS));
}

// Widens each byte to one code unit, so only ASCII text comes out as written. Copies at most
// capacity - 1 characters and always terminates, so capacity must be at least 1.
static void toChar16 (Char16* destination, size_t capacity, const char* text)
{
    size_t i = 0;

    for (; i + 1 < capacity && text[i] != 0; ++i)
        destination[i] = (Char16) (unsigned char) text[i];

    destination[i] = 0;
}

//==============================================================================
// Reference counting and interface look-up, shared by the three interfaces.
static Result demoQueryInterface (DemoGain* self, const Tuid iid, void** object)
{
    // The unknown, plug-in base and component ids all map to the component pointer. The address of
    // the field is returned, which is a pointer to a table pointer, as the host expects.
    void* found = NULL;

    if (sameId (iid, unknownIid) || sameId (iid, pluginBaseIid) || sameId (iid, componentIid))
        found = &self->component;
    else if (sameId (iid, audioProcessorIid))
        found = &self->processor;
    else if (sameId (iid, editControllerIid))
        found = &self->controller;

    *object = found;

    // On failure *object is already NULL and no reference is added; on success the caller owns one
    // new reference.
    if (found == NULL)
        return noInterface;

    // A relaxed increment is enough: the caller already holds a reference, so the object cannot be
    // freed during this call.
    __atomic_add_fetch (&self->references, 1, __ATOMIC_RELAXED);
    return resultOk;
}

static uint32_t demoAddRef (DemoGain* self)
{
    return __atomic_add_fetch (&self->references, 1, __ATOMIC_RELAXED);
}

static uint32_t demoRelease (DemoGain* self)
{
    // Acquire-release, so that everything other threads wrote before they released is visible
    // before the last release frees the object.
    const uint32_t left = __atomic_sub_fetch (&self->references, 1, __ATOMIC_ACQ_REL);

    if (left == 0)
        free (self);

    return left;
}

/* The state, of component and controller alike: the gain in decibels as text. Streams may take
   or give fewer bytes per call than asked: both directions loop until done or the stream ends. */
enum { stateSize = 32 };

// "%.9g" prints enough digits for a float to read back as the same value, for example -6.5 becomes
// "-6.5". The written size counts the terminator, so the state holds 5 bytes and the reader finds
// where the text ends.
static Result writeGain (Stream* stream, float decibels)
{
    char text[stateSize] = { 0 };
    qmFormatNumber (text, sizeof (text), "%.9g", (double) decibels);
    const int32_t size = (int32_t) strlen (text) + 1;

    if (stream == NULL)
        return invalidArgument;

    for (int32_t done = 0; done < size;)
    {
        int32_t written = 0;

        // A write that fails or makes no progress ends the loop. Without the written <= 0 check, a
        // stream that keeps taking 0 bytes would loop forever.
        if (stream->functions->write (stream, text + done, size - done, &written) != resultOk || written <= 0)
            return resultFalse;

        done += written;
    }

    return resultOk;
}

static Result readGain (Stream* stream, QmGainShared* gain)
{
    // The buffer starts zeroed and at most 31 bytes are read into it, so the text is always
    // terminated. Parsing stops at the first terminator, so bytes read past the one writeGain
    // stored are ignored.
    char text[stateSize] = { 0 };
    int32_t size = 0;

    if (stream == NULL)
        return invalidArgument;

    while (size < (int32_t) sizeof (text) - 1)
    {
        int32_t read = 0;

        if (stream->functions->read (stream, text + size, (int32_t) sizeof (text) - 1 - size, &read) != resultOk)
            return resultFalse;

        // A read of no bytes means the stream has ended, and whatever arrived so far is parsed.
        if (read <= 0)
            break;

        size += read;
    }

    double decibels = 0.0;

    // If the text is refused, the gain stays as it was and the host is told resultFalse.
    if (! qmParseDecibels (text, &decibels))
        return resultFalse;

    // Clamped, so a state holding 40 loads as 24, and "-inf" loads as -90. qmSharedLoad also moves
    // the load count, so the audio thread ramps to the new value at its next block.
    qmSharedLoad (gain, qmGainClamp (decibels));
    return resultOk;
}

//==============================================================================
// IComponent
static Result componentQueryInterface (void* self, const Tuid iid, void** object) { return demoQueryInterface (fromComponent (self), iid, object); }
static uint32_t componentAddRef (void* self)  { return demoAddRef (fromComponent (self)); }
static uint32_t componentRelease (void* self) { return demoRelease (fromComponent (self)); }

// Nothing to set up or tear down. The controller's table uses these same two functions.
static Result componentInitialize (void* self, void* context)
{
    (void) self;
    (void) context;
    return resultOk;
}

static Result componentTerminate (void* self)
{
    (void) self;
    return resultOk;
}

/* No separate controller class: the component is its own controller. */
static Result componentGetControllerClassId (void* self, Tuid classId)
{
    (void) self;
    (void) classId;
    // notImplemented tells the host there is no separate controller class.
    return notImplemented;
}

static Result componentSetIoMode (void* self, int32_t mode)
{
    (void) self;
    (void) mode;
    return resultOk;
}

static int32_t componentGetBusCount (void* self, int32_t type, int32_t direction)
{
    (void) self;
    (void) direction;
    // One audio bus in each direction, and none for events.
    return type == mediaAudio ? 1 : 0;
}

static Result componentGetBusInfo (void* self, int32_t type, int32_t direction, int32_t index, BusInfo* bus)
{
    (void) self;

    // Only the direction is left unchecked: busInput is named "In" and any other value "Out".
    if (type != mediaAudio || index != 0 || bus == NULL)
        return invalidArgument;

    memset (bus, 0, sizeof (*bus));
    bus->mediaType = mediaAudio;
    bus->direction = direction;
    bus->channelCount = 1;
    // 128 is the length of BusInfo's name field.
    toChar16 (bus->name, 128, direction == busInput ? "In" : "Out");
    bus->busType = busMain;
    bus->flags = busDefaultActive;
    return resultOk;
}

static Result componentGetRoutingInfo (void* self, void* inInfo, void* outInfo)
{
    (void) self;
    (void) inInfo;
    (void) outInfo;
    return notImplemented;
}

static Result componentActivateBus (void* self, int32_t type, int32_t direction, int32_t index, TBool state)
{
    (void) self;
    (void) direction;
    (void) state;
    // Only the one audio bus can be switched, and its state is accepted without being stored.
    return type == mediaAudio && index == 0 ? resultOk : invalidArgument;
}

/* Called while the audio thread is idle: it starts again at the current value. */
static Result componentSetActive (void* self, TBool state)
{
    // On activation the ramp jumps to the shared value and marks every load so far as seen. A
    // state loaded while the plug-in was off is then heard at once, not ramped to. Deactivation
    // changes nothing.
    DemoGain* demo = fromComponent (self);

    if (state)
        qmSharedSettle (&demo->gain, &demo->seenLoads, &demo->ramp);

    return resultOk;
}

static Result componentSetState (void* self, Stream* state)
{
    // Component and controller load into the same shared gain. If a host loads both, the count
    // moves twice, and the audio thread still ramps once, to the latest value.
    return readGain (state, &fromComponent (self)->gain);
}

static Result componentGetState (void* self, Stream* state)
{
    return writeGain (state, qmSharedGet (&fromComponent (self)->gain));
}

static const ComponentFunctions componentFunctions =
{
    componentQueryInterface, componentAddRef, componentRelease, componentInitialize, componentTerminate,
    componentGetControllerClassId, componentSetIoMode, componentGetBusCount, componentGetBusInfo,
    componentGetRoutingInfo, componentActivateBus, componentSetActive, componentSetState, componentGetState
};

//==============================================================================
// IAudioProcessor
static Result processorQueryInterface (void* self, const Tuid iid, void** object) { return demoQueryInterface (fromProcessor (self), iid, object); }
static uint32_t processorAddRef (void* self)  { return demoAddRef (fromProcessor (self)); }
static uint32_t processorRelease (void* self) { return demoRelease (fromProcessor (self)); }

static Result processorSetBusArrangements (void* self, SpeakerArrangement* inputs, int32_t numIns,
                                           SpeakerArrangement* outputs, int32_t numOuts)
{
    (void) self;
    // Only one mono input with one mono output is accepted; any other layout is answered
    // resultFalse.
    const bool mono = numIns == 1 && numOuts == 1 && inputs[0] == monoArrangement && outputs[0] == monoArrangement;
    return mono ? resultTrue : resultFalse;
}

static Result processorGetBusArrangement (void* self, int32_t direction, int32_t index, SpeakerArrangement* arrangement)
{
    (void) self;
    (void) direction;

    // Direction is ignored: both buses are mono.
    if (index != 0 || arrangement == NULL)
        return invalidArgument;

    *arrangement = monoArrangement;
    return resultOk;
}

static Result processorCanProcessSampleSize (void* self, int32_t symbolicSampleSize)
{
    (void) self;
    // Both sample sizes are accepted; processorProcess picks the buffer type per block.
    return symbolicSampleSize == sample32 || symbolicSampleSize == sample64 ? resultTrue : resultFalse;
}

static uint32_t processorGetLatencySamples (void* self)
{
    (void) self;
    return 0;
}

static Result processorSetupProcessing (void* self, ProcessSetup* setup)
{
    DemoGain* demo = fromProcessor (self);

    // Refuses unknown sample sizes. Otherwise it sets the ramp length from the rate (44100 Hz
    // gives 44.1, rounded to 44 frames) and settles the ramp at the current value.
    if (setup == NULL || (setup->symbolicSampleSize != sample32 && setup->symbolicSampleSize != sample64))
        return resultFalse;

    qmRampSetSampleRate (&demo->ramp, setup->sampleRate);
    qmSharedSettle (&demo->gain, &demo->seenLoads, &demo->ramp);
    return resultOk;
}

static Result processorSetProcessing (void* self, TBool state)
{
    (void) self;
    (void) state;
    return resultOk;
}

/* Each point of a gain change applies from its own frame on. */
static void applyParameterChanges (DemoGain* demo, ParameterChanges* changes, QmGainBlock* block, int32_t frames)
{
    // With no change list, the count is 0 and nothing is applied.
    const int32_t count = changes != NULL ? changes->functions->getParameterCount (changes) : 0;

    for (int32_t i = 0; i < count; ++i)
    {
        ParamValueQueue* queue = changes->functions->getParameterData (changes, i);

        // Skips queues that are missing or that belong to another id.
        if (queue == NULL || queue->functions->getParameterId (queue) != gainParamId)
            continue;

        const int32_t points = queue->functions->getPointCount (queue);

        for (int32_t point = 0; point < points; ++point)
        {
            int32_t offset = 0;
            double value = 0.0;

            // Points the host cannot give, or that hold NaN or +infinity, are skipped. -infinity
            // passes, is clamped to 0 and becomes -90 dB.
            if (queue->functions->getPoint (queue, point, &offset, &value) != resultOk || ! qmGainIsUsable (value))
                continue;

            const float decibels = toDecibels (value);
            // Before the change, the frames up to its offset are processed at the old gain; the
            // offset is pinned to [0, frames]. A point earlier than frames already done applies
            // from where processing stands: offsets 10 then 5 both take effect at frame 10.
            qmBlockRunTo (block, (uint32_t) (offset < 0 ? 0 : offset > frames ? frames : offset));
            qmRampTo (&demo->ramp, decibels);
            // Stored so the controls and getState show what is being heard. This does not move the
            // load count, so the audio thread does not ramp to it a second time.
            qmSharedSet (&demo->gain, decibels);
        }
    }
}

/* The bus is mono: any other channel count is a configuration this plug-in did not accept, and
   is refused rather than half processed. A call without buffers only hands over changes. */
static Result processorProcess (void* self, ProcessData* data)
{
    DemoGain* demo = fromProcessor (self);
    // Audio is processed only when there are samples and at least one channel on each side.
    // Otherwise the call only takes up loaded states and parameter changes.
    const bool hasAudio = data->numSamples > 0 && data->numInputs >= 1 && data->numOutputs >= 1
                          && data->inputs[0].numChannels >= 1 && data->outputs[0].numChannels >= 1;

    // Exactly one channel each way; more is refused before any frame is written.
    if (hasAudio && (data->inputs[0].numChannels != 1 || data->outputs[0].numChannels != 1))
        return resultFalse;

    const int32_t frames = hasAudio ? data->numSamples : 0;
    // With no audio, the block keeps null buffers, and frames is 0, so qmBlockRunTo returns at
    // once every time and never touches a buffer.
    QmGainBlock block = qmBlockStart32 (&demo->ramp, NULL, NULL);

    if (hasAudio && data->symbolicSampleSize == sample32)
        block = qmBlockStart32 (&demo->ramp, (const float*) data->inputs[0].channelBuffers[0],
                                (float*) data->outputs[0].channelBuffers[0]);
    else if (hasAudio)
        block = qmBlockStart64 (&demo->ramp, (const double*) data->inputs[0].channelBuffers[0],
                                (double*) data->outputs[0].channelBuffers[0]);

    // A loaded state is taken up before this block's parameter changes, so a change from the host
    // in the same block wins.
    qmSharedTakeLoaded (&demo->gain, &demo->seenLoads, &demo->ramp);
    applyParameterChanges (demo, data->inputParameterChanges, &block, frames);
    // Processes the frames left after the last change, up to the end of the block.
    qmBlockRunTo (&block, (uint32_t) frames);

    if (hasAudio)
        data->outputs[0].silenceFlags = block.silent || (data->inputs[0].silenceFlags & 1) != 0 ? 1 : 0;

    return resultOk;
}

static uint32_t processorGetTailSamples (void* self)
{
    (void) self;
    return 0;
}

static const ProcessorFunctions processorFunctions =
{
    processorQueryInterface, processorAddRef, processorRelease, processorSetBusArrangements,
    processorGetBusArrangement, processorCanProcessSampleSize, processorGetLatencySamples,
    processorSetupProcessing, processorSetProcessing, processorProcess, processorGetTailSamples
};

//==============================================================================
// IEditController
static Result controllerQueryInterface (void* self, const Tuid iid, void** object) { return demoQueryInterface (fromController (self), iid, object); }
static uint32_t controllerAddRef (void* self)  { return demoAddRef (fromController (self)); }
static uint32_t controllerRelease (void* self) { return demoRelease (fromController (self)); }

static Result controllerSetComponentState (void* self, Stream* state)
{
    // The component's state is read as the component itself reads it, into the same shared gain.
    return readGain (state, &fromController (self)->gain);
}

/* The controller keeps nothing of its own beyond the component's state. */
static Result controllerSetState (void* self, Stream* state)
{
    (void) self;
    (void) state;
    // Nothing is read and success is reported, so a host that restores controller state gets no
    // error.
    return resultOk;
}

static Result controllerGetState (void* self, Stream* state)
{
    (void) self;
    (void) state;
    return resultOk;
}

static int32_t controllerGetParameterCount (void* self)
{
    (void) self;
    // The gain is the only parameter.
    return 1;
}

static Result controllerGetParameterInfo (void* self, int32_t index, ParameterInfo* info)
{
    (void) self;

    if (index != 0 || info == NULL)
        return invalidArgument;

    memset (info, 0, sizeof (*info));
    info->id = gainParamId;
    toChar16 (info->title, 128, "Gain");
    toChar16 (info->shortTitle, 128, "Gain");
    toChar16 (info->units, 128, "dB");
    // 0 steps: the host treats the parameter as continuous.
    info->stepCount = 0;
    // 0 dB, about 0.789 normalized.
    info->defaultNormalizedValue = toNormalized (QM_GAIN_DEFAULT_DECIBELS);
    info->unitId = 0;
    info->flags = parameterCanAutomate;
    return resultOk;
}

static Result controllerGetParamStringByValue (void* self, uint32_t id, double normalized, Char16* text)
{
    (void) self;

    // Refuses NaN and +infinity so that no text is made from them.
    if (id != gainParamId || text == NULL || ! qmGainIsUsable (normalized))
        return invalidArgument;

    char ascii[32];
    // One decimal with a point in every locale, for example normalized 0.5 shows as "-33.0".
    qmFormatNumber (ascii, sizeof (ascii), "%.1f", (double) toDecibels (normalized));
    // 128 code units, the format's fixed string length for this call.
    toChar16 (text, 128, ascii);
    return resultOk;
}

static Result controllerGetParamValueByString (void* self, uint32_t id, const Char16* text, double* normalized)
{
    (void) self;

    if (id != gainParamId || text == NULL || normalized == NULL)
        return invalidArgument;

    char ascii[32];
    size_t i = 0;

    // Copies only ASCII code units, at most 31 of them. A non-ASCII unit or longer text stops the
    // copy early, and the check below then refuses it.
    for (; i + 1 < sizeof (ascii) && text[i] != 0 && text[i] < 128; ++i)
        ascii[i] = (char) text[i];

    ascii[i] = 0;
    double decibels = 0.0;

    // Anything left uncopied, or text the parser refuses, gives resultFalse and leaves *normalized
    // unset.
    if (text[i] != 0 || ! qmParseDecibels (ascii, &decibels))
        return resultFalse;

    *normalized = toNormalized (qmGainClamp (decibels));
    return resultOk;
}

/* These two cannot say no: a value they refuse converts as the default does, so that no NaN
   comes back to the host. */
static double controllerNormalizedParamToPlain (void* self, uint32_t id, double normalized)
{
    (void) self;
    (void) id;
    // Example: 0.25 gives -90 + 28.5 = -61.5 dB. NaN gives 0 dB.
    return qmGainIsUsable (normalized) ? toDecibels (normalized) : QM_GAIN_DEFAULT_DECIBELS;
}

static double controllerPlainParamToNormalized (void* self, uint32_t id, double plain)
{
    (void) self;
    (void) id;
    // Out-of-range values are clamped first, so 40 dB gives 1.0. NaN or +infinity gives about
    // 0.789, the default's position.
    return toNormalized (qmGainIsUsable (plain) ? qmGainClamp (plain) : QM_GAIN_DEFAULT_DECIBELS);
}

static double controllerGetParamNormalized (void* self, uint32_t id)
{
    // Reads the shared value, so the control also shows changes made by the audio thread and by
    // loaded states.
    return id == gainParamId ? toNormalized (qmSharedGet (&fromController (self)->gain)) : 0.0;
}

/* The host's control moved. The state follows at once, so that a project or preset saved now,
   even with the plug-in switched off, holds the new value; the audio thread hears it through
   the host's parameter changes, at the frame the host gives. */
static Result controllerSetParamNormalized (void* self, uint32_t id, double value)
{
    if (id != gainParamId || ! qmGainIsUsable (value))
        return invalidArgument;

    // A relaxed store without a load count, so the audio thread does not take it up from here.
    qmSharedSet (&fromController (self)->gain, toDecibels (value));
    return resultOk;
}

static Result controllerSetComponentHandler (void* self, void* handler)
{
    (void) self;
    (void) handler;
    // The handler is not kept; the plug-in never reports edits back to the host.
    return resultOk;
}

/* No editor of its own: hosts show their generic controls for the parameter. */
static void* controllerCreateView (void* self, const char* name)
{
    (void) self;
    (void) name;
    // NULL for every name.
    return NULL;
}

static const ControllerFunctions controllerFunctions =
{
    controllerQueryInterface, controllerAddRef, controllerRelease, componentInitialize, componentTerminate,
    controllerSetComponentState, controllerSetState, controllerGetState, controllerGetParameterCount,
    controllerGetParameterInfo, controllerGetParamStringByValue, controllerGetParamValueByString,
    controllerNormalizedParamToPlain, controllerPlainParamToNormalized, controllerGetParamNormalized,
    controllerSetParamNormalized, controllerSetComponentHandler, controllerCreateView
};

//==============================================================================
// The plug-in factory (IPluginFactory2), a static object.
typedef struct Factory Factory;

typedef struct
{
    Result (*queryInterface) (Factory* self, const Tuid iid, void** object);
    uint32_t (*addRef) (Factory* self);
    uint32_t (*release) (Factory* self);
    Result (*getFactoryInfo) (Factory* self, FactoryInfo* info);
    int32_t (*countClasses) (Factory* self);
    Result (*getClassInfo) (Factory* self, int32_t index, ClassInfo* info);
    Result (*createInstance) (Factory* self, const char* classId, const char* iid, void** object);
    Result (*getClassInfo2) (Factory* self, int32_t index, ClassInfo2* info);
} FactoryFunctions;

struct Factory
{
    const FactoryFunctions* functions;
};

static Result factoryQueryInterface (Factory* self, const Tuid iid, void** object)
{
    // The same static object answers for all three ids; no reference is counted.
    if (sameId (iid, unknownIid) || sameId (iid, factoryIid) || sameId (iid, factory2Iid))
    {
        *object = self;
        return resultOk;
    }

    *object = NULL;
    return noInterface;
}

/* The factory is a static object: counting references would change nothing. */
static uint32_t factoryAddRef (Factory* self)
{
    (void) self;
    // Always 1, whatever the number of calls.
    return 1;
}

static uint32_t factoryRelease (Factory* self)
{
    (void) self;
    return 1;
}

static void copyText (char* destination, size_t capacity, const char* text)
{
    // The "%s" format keeps the text from being read as a format, and snprintf truncates to the
    // capacity and terminates.
    snprintf (destination, capacity, "%s", text);
}

static Result factoryGetFactoryInfo (Factory* self, FactoryInfo* info)
{
    (void) self;

    if (info == NULL)
        return invalidArgument;

    memset (info, 0, sizeof (*info));
    // These names must expand to string literals, since the mailbox one is joined to "mailto:" at
    // compile time.
    copyText (info->vendor, sizeof (info->vendor), QM_COMPANY_NAME);
    copyText (info->url, sizeof (info->url), QM_PRODUCT_PAGE_URL);
    copyText (info->email, sizeof (info->email), "mailto:" QM_SUPPORT_MAILBOX);
    info->flags = factoryFlagUnicode;
    return resultOk;
}

static int32_t factoryCountClasses (Factory* self)
{
    (void) self;
    return 1;
}

static Result factoryGetClassInfo (Factory* self, int32_t index, ClassInfo* info)
{
    (void) self;

    if (index != 0 || info == NULL)
        return invalidArgument;

    memset (info, 0, sizeof (*info));
    memcpy (info->cid, gainClassId, sizeof (Tuid));
    // The host may create any number of instances.
    info->cardinality = manyInstances;
    copyText (info->category, sizeof (info->category), "Audio Module Class");
    copyText (info->name, sizeof (info->name), QM_PRODUCT_NAME);
    return resultOk;
}

static Result factoryGetClassInfo2 (Factory* self, int32_t index, ClassInfo2* info)
{
    (void) self;

    if (index != 0 || info == NULL)
        return invalidArgument;

    memset (info, 0, sizeof (*info));
    memcpy (info->cid, gainClassId, sizeof (Tuid));
    info->cardinality = manyInstances;
    copyText (info->category, sizeof (info->category), "Audio Module Class");
    copyText (info->name, sizeof (info->name), QM_PRODUCT_NAME);
    info->classFlags = 0;
    // The subcategories are separated by '|'.
    copyText (info->subCategories, sizeof (info->subCategories), "Fx|Mono");
    copyText (info->vendor, sizeof (info->vendor), QM_COMPANY_NAME);
    copyText (info->version, sizeof (info->version), QM_PRODUCT_VERSION);
    copyText (info->sdkVersion, sizeof (info->sdkVersion), "VST 3.7.2");
    return resultOk;
}

static Result factoryCreateInstance (Factory* self, const char* classId, const char* iid, void** object)
{
    (void) self;

    // Without a place for the result there is nothing to hand out; otherwise *object is NULL on
    // every failure below.
    if (object == NULL)
        return invalidArgument;

    *object = NULL;

    // A null or foreign class id is refused before anything is allocated.
    if (! sameId (classId, gainClassId))
        return noInterface;

    // calloc zeroes the load count and seenLoads, so they start equal.
    DemoGain* demo = calloc (1, sizeof (DemoGain));

    if (demo == NULL)
        return resultFalse;

    demo->component = &componentFunctions;
    demo->processor = &processorFunctions;
    demo->controller = &controllerFunctions;
    // The creator's own reference, released again below.
    demo->references = 1;
    qmSharedSet (&demo->gain, QM_GAIN_DEFAULT_DECIBELS);
    // The default rate gives a 48-frame ramp until setupProcessing sets the host's rate.
    qmRampSetSampleRate (&demo->ramp, QM_GAIN_DEFAULT_SAMPLE_RATE);
    // Settles the ramp at the default, with no load pending.
    qmSharedSettle (&demo->gain, &demo->seenLoads, &demo->ramp);

    /* The caller owns the reference the look-up adds; the one from creation is dropped. */
    const Result result = demoQueryInterface (demo, iid, object);
    // If the look-up succeeded, the count went 1 to 2 and is now 1, owned by the caller. If it
    // failed, it falls to 0 and the object is freed, with *object already NULL.
    demoRelease (demo);
    return result;
}

static const FactoryFunctions factoryFunctions =
{
    factoryQueryInterface, factoryAddRef, factoryRelease, factoryGetFactoryInfo, factoryCountClasses,
    factoryGetClassInfo, factoryCreateInstance, factoryGetClassInfo2
};

// Not const, because every factory function takes a non-const Factory pointer.
static Factory factory = { &factoryFunctions };

//==============================================================================
QM_EXPORT bool ModuleEntry (void* sharedLibraryHandle)
{
    (void) sharedLibraryHandle;
    // Nothing to load; any handle is accepted.
    return true;
}

QM_EXPORT bool ModuleExit (void)
{
    // Nothing to release, since each plug-in object is freed by its own last release.
    return true;
}

QM_EXPORT Factory* GetPluginFactory (void)
{
    // Returns the same static factory on every call, with no reference counted.
    return &factory;
}
