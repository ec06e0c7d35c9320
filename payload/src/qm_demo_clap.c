/* The demo plug-in's CLAP binary: the mono gain of qm_demo_gain.h with one parameter, its
   amount in decibels. The types below are declared here from the format's published ABI
   (version 1.1), only as far as this plug-in uses them. The descriptor's strings come from the
   build's product constants. */

#include "qm_demo_gain.h"
#include "qm_demo_text.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Only clap_entry carries this mark; everything else in the file is static and reached by the host
// solely through the tables that clap_entry hands out.
#define QM_EXPORT __attribute__ ((visibility ("default")))

typedef struct
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} ClapVersion;

// The features pointer names an array ended by a NULL entry, as the features array below is.
typedef struct
{
    ClapVersion clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;
} ClapDescriptor;

// The host passes this table to createPlugin; the plug-in keeps the pointer and calls only
// getExtension, once in pluginInit, to find the params extension.
typedef struct ClapHost
{
    ClapVersion clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension) (const struct ClapHost* host, const char* id);
    void (*requestRestart) (const struct ClapHost* host);
    void (*requestProcess) (const struct ClapHost* host);
    void (*requestCallback) (const struct ClapHost* host);
} ClapHost;

// Fetched in pluginInit under "clap.params"; only rescan is called, after stateLoad has changed
// the gain behind the host's back.
typedef struct
{
    void (*rescan) (const ClapHost* host, uint32_t flags);
    void (*clear) (const ClapHost* host, uint32_t paramId, uint32_t flags);
    void (*requestFlush) (const ClapHost* host);
} ClapHostParams;

enum { rescanValues = 1 << 0 };

// time is the frame within the current block at which the event applies; pluginProcess clamps it
// to frameCount before running audio up to it.
typedef struct
{
    uint32_t size;
    uint32_t time;
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
} ClapEventHeader;

// Only events in the core space with type 5 are acted on; gainOfEvent drops every other event.
enum { coreEventSpace = 0, eventParamValue = 5 };

// The header must stay the first member, because gainOfEvent reads a ClapEventHeader pointer as
// this type once its type has been checked.
typedef struct
{
    ClapEventHeader header;
    uint32_t paramId;
    void* cookie;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;
} ClapParamValueEvent;

typedef struct ClapInputEvents
{
    void* context;
    uint32_t (*size) (const struct ClapInputEvents* list);
    const ClapEventHeader* (*get) (const struct ClapInputEvents* list, uint32_t index);
} ClapInputEvents;

typedef struct ClapOutputEvents
{
    void* context;
    bool (*tryPush) (const struct ClapOutputEvents* list, const ClapEventHeader* event);
} ClapOutputEvents;

// Per channel, only one of data32 or data64 is used; bit n of constantMask says that channel n
// holds one value across the block.
typedef struct
{
    float** data32;
    double** data64;
    uint32_t channelCount;
    uint32_t latency;
    uint64_t constantMask;
} ClapAudioBuffer;

typedef struct
{
    int64_t steadyTime;
    uint32_t frameCount;
    const void* transport;
    const ClapAudioBuffer* audioInputs;
    ClapAudioBuffer* audioOutputs;
    uint32_t audioInputCount;
    uint32_t audioOutputCount;
    const ClapInputEvents* inEvents;
    const ClapOutputEvents* outEvents;
} ClapProcess;

// pluginProcess returns processError for every port layout or sample format it does not handle,
// instead of processing part of it.
enum { processError = 0, processContinue = 1 };

// The host holds a pointer to this struct; pluginData leads back to the DemoGain that contains it.
typedef struct ClapPlugin
{
    const ClapDescriptor* descriptor;
    void* pluginData;
    bool (*init) (const struct ClapPlugin* plugin);
    void (*destroy) (const struct ClapPlugin* plugin);
    bool (*activate) (const struct ClapPlugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void (*deactivate) (const struct ClapPlugin* plugin);
    bool (*startProcessing) (const struct ClapPlugin* plugin);
    void (*stopProcessing) (const struct ClapPlugin* plugin);
    void (*reset) (const struct ClapPlugin* plugin);
    int32_t (*process) (const struct ClapPlugin* plugin, const ClapProcess* process);
    const void* (*getExtension) (const struct ClapPlugin* plugin, const char* id);
    void (*onMainThread) (const struct ClapPlugin* plugin);
} ClapPlugin;

typedef struct ClapFactory
{
    uint32_t (*getPluginCount) (const struct ClapFactory* factory);
    const ClapDescriptor* (*getPluginDescriptor) (const struct ClapFactory* factory, uint32_t index);
    const ClapPlugin* (*createPlugin) (const struct ClapFactory* factory, const ClapHost* host, const char* pluginId);
} ClapFactory;

typedef struct
{
    ClapVersion clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit) (void);
    const void* (*getFactory) (const char* factoryId);
} ClapEntry;

// The fixed name and path arrays are filled with snprintf bounded by their sizeof, so a result is
// always terminated.
enum { nameSize = 256, pathSize = 1024 };

typedef struct
{
    uint32_t id;
    char name[nameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char* portType;
    uint32_t inPlacePair;
} ClapAudioPortInfo;

enum { audioPortIsMain = 1 << 0 };

typedef struct
{
    uint32_t (*count) (const ClapPlugin* plugin, bool isInput);
    bool (*get) (const ClapPlugin* plugin, uint32_t index, bool isInput, ClapAudioPortInfo* info);
} ClapAudioPorts;

typedef struct
{
    uint32_t id;
    uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
} ClapParamInfo;

enum { paramIsAutomatable = 1 << 5 };

typedef struct
{
    uint32_t (*count) (const ClapPlugin* plugin);
    bool (*getInfo) (const ClapPlugin* plugin, uint32_t index, ClapParamInfo* info);
    bool (*getValue) (const ClapPlugin* plugin, uint32_t id, double* value);
    bool (*valueToText) (const ClapPlugin* plugin, uint32_t id, double value, char* text, uint32_t capacity);
    bool (*textToValue) (const ClapPlugin* plugin, uint32_t id, const char* text, double* value);
    void (*flush) (const ClapPlugin* plugin, const ClapInputEvents* in, const ClapOutputEvents* out);
} ClapParams;

typedef struct ClapOutputStream
{
    void* context;
    int64_t (*write) (const struct ClapOutputStream* stream, const void* buffer, uint64_t size);
} ClapOutputStream;

typedef struct ClapInputStream
{
    void* context;
    int64_t (*read) (const struct ClapInputStream* stream, void* buffer, uint64_t size);
} ClapInputStream;

typedef struct
{
    bool (*save) (const ClapPlugin* plugin, const ClapOutputStream* stream);
    bool (*load) (const ClapPlugin* plugin, const ClapInputStream* stream);
} ClapState;

//==============================================================================
#define QM_CLAP_ID "com.quenmoor.qm505"

// The plug-in's only parameter; each params call and each event rejects any other id.
enum { gainParamId = 0 };

// The NULL ends the list, since the descriptor carries no count.
static const char* const features[] = { "audio-effect", "utility", "mono", NULL };

// factoryGetPluginDescriptor returns this for index 0, and factoryCreatePlugin compares the
// requested id against its id.
static const ClapDescriptor descriptor =
{
    { 1, 1, 0 },
    QM_CLAP_ID,
    QM_PRODUCT_NAME,
    QM_COMPANY_NAME,
    QM_PRODUCT_PAGE_URL,
    QM_MANUAL_URL,
    "mailto:" QM_SUPPORT_MAILBOX,
    QM_PRODUCT_VERSION,
    "Mono gain",
    features
};

/* The parameter is shared: the host's main thread reads it and loads states while the audio
   thread processes. The ramp and what it has taken up belong to the audio thread. */
typedef struct
{
    ClapPlugin plugin;
    const ClapHost* host;
    // Stays NULL, zeroed by calloc, when the host has no getExtension or no params extension;
    // stateLoad then skips the rescan.
    const ClapHostParams* hostParams;
    QmGainShared gain;
    QmGainRamp ramp;
    // Zeroed by calloc and passed with gain and ramp to every settle and take-up call; it is
    // touched only in those calls.
    uint32_t seenLoads;
} DemoGain;

// pluginData is set in factoryCreatePlugin to the calloc'd block, so this cast always gives the
// block the host's handle lives in.
static DemoGain* demoOf (const ClapPlugin* plugin)
{
    return (DemoGain*) plugin->pluginData;
}

/* The gain an event sets, if it is a usable change of the gain parameter. */
static bool gainOfEvent (const ClapEventHeader* header, float* decibels)
{
    // A NULL header from the host's list is tolerated and counts as no gain change.
    if (header == NULL || header->spaceId != coreEventSpace || header->type != eventParamValue)
        return false;

    const ClapParamValueEvent* event = (const ClapParamValueEvent*) header;

    // Values that qmGainIsUsable refuses are dropped outright; usable ones are clamped into the
    // parameter's range before use.
    if (event->paramId != gainParamId || ! qmGainIsUsable (event->value))
        return false;

    *decibels = qmGainClamp (event->value);
    return true;
}

//==============================================================================
static bool pluginInit (const ClapPlugin* plugin)
{
    DemoGain* self = demoOf (plugin);

    // Without getExtension the plug-in still works; only the host's refresh after a state load is
    // lost.
    if (self->host != NULL && self->host->getExtension != NULL)
        self->hostParams = (const ClapHostParams*) self->host->getExtension (self->host, "clap.params");

    return true;
}

static void pluginDestroy (const ClapPlugin* plugin)
{
    // Frees the embedded ClapPlugin the host was given as well, so the host's handle is dead after
    // destroy.
    free (demoOf (plugin));
}

static bool pluginActivate (const ClapPlugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    (void) minFrames;
    (void) maxFrames;
    DemoGain* self = demoOf (plugin);
    // The host's rate replaces the default rate set in factoryCreatePlugin before the ramp is
    // settled.
    qmRampSetSampleRate (&self->ramp, sampleRate);
    // The same settle runs at creation and on reset, leaving the ramp at the shared gain with
    // nothing in flight.
    qmSharedSettle (&self->gain, &self->seenLoads, &self->ramp);
    return true;
}

static void pluginDeactivate (const ClapPlugin* plugin)
{
    (void) plugin;
}

static bool pluginStartProcessing (const ClapPlugin* plugin)
{
    (void) plugin;
    return true;
}

static void pluginStopProcessing (const ClapPlugin* plugin)
{
    (void) plugin;
}

static void pluginReset (const ClapPlugin* plugin)
{
    DemoGain* self = demoOf (plugin);
    qmSharedSettle (&self->gain, &self->seenLoads, &self->ramp);
}

/* Each gain event applies from its own frame on. The port is mono: any other channel count is
   a configuration this plug-in did not offer, and is refused rather than half processed. */
static int32_t pluginProcess (const ClapPlugin* plugin, const ClapProcess* process)
{
    DemoGain* self = demoOf (plugin);

    // A host that passes no ports at all gets an error rather than a silent empty block.
    if (process->audioInputCount < 1 || process->audioOutputCount < 1)
        return processError;

    const ClapAudioBuffer* in = &process->audioInputs[0];
    ClapAudioBuffer* out = &process->audioOutputs[0];

    if (in->channelCount != 1 || out->channelCount != 1)
        return processError;

    QmGainBlock block;

    // 32-bit is tried first when both sides offer it; a mix such as 32-bit input with 64-bit
    // output falls through to the error.
    if (in->data32 != NULL && out->data32 != NULL)
        block = qmBlockStart32 (&self->ramp, in->data32[0], out->data32[0]);
    else if (in->data64 != NULL && out->data64 != NULL)
        block = qmBlockStart64 (&self->ramp, in->data64[0], out->data64[0]);
    else
        return processError;

    // Values loaded from the main thread are taken up before this block's events, so automation
    // inside the block is applied after them and sets the final target.
    qmSharedTakeLoaded (&self->gain, &self->seenLoads, &self->ramp);

    const ClapInputEvents* events = process->inEvents;
    // A NULL event list is treated as an empty one.
    const uint32_t count = events != NULL ? events->size (events) : 0;

    for (uint32_t i = 0; i < count; ++i)
    {
        const ClapEventHeader* header = events->get (events, i);
        float decibels = 0.0f;

        if (! gainOfEvent (header, &decibels))
            continue;

        // For example, with frameCount 256 an event at time 64 runs frames before 64 at the old
        // target first; an event stamped 300 is clamped to 256 and applies only at the block's
        // end.
        qmBlockRunTo (&block, header->time < process->frameCount ? header->time : process->frameCount);
        qmRampTo (&self->ramp, decibels);
        // Recording the value lets paramGetValue on the main thread report what the audio thread
        // is now ramping to.
        qmSharedSet (&self->gain, decibels);
    }

    // Runs the frames after the last event, or the whole block when there was none.
    qmBlockRunTo (&block, process->frameCount);
    // Only bit 0 is ever set, since the single channel is channel 0; it is set only if
    // qmBlockIsConstant agrees, given whether the input's channel 0 was constant.
    out->constantMask = qmBlockIsConstant (&block, (in->constantMask & 1) != 0) ? 1 : 0;
    return processContinue;
}

static void pluginOnMainThread (const ClapPlugin* plugin)
{
    (void) plugin;
}

//==============================================================================
static uint32_t portCount (const ClapPlugin* plugin, bool isInput)
{
    (void) plugin;
    (void) isInput;
    // One main port in each direction, matching the mono channel check in pluginProcess.
    return 1;
}

static bool portGet (const ClapPlugin* plugin, uint32_t index, bool isInput, ClapAudioPortInfo* info)
{
    (void) plugin;

    if (index != 0)
        return false;

    // Clearing first leaves every field that is not set below at zero.
    memset (info, 0, sizeof (*info));
    info->id = 0;
    snprintf (info->name, sizeof (info->name), "%s", isInput ? "In" : "Out");
    info->flags = audioPortIsMain;
    info->channelCount = 1;
    info->portType = "mono";
    info->inPlacePair = 0;
    return true;
}

static const ClapAudioPorts audioPorts = { portCount, portGet };

//==============================================================================
static uint32_t paramCount (const ClapPlugin* plugin)
{
    (void) plugin;
    return 1;
}

static bool paramGetInfo (const ClapPlugin* plugin, uint32_t index, ClapParamInfo* info)
{
    (void) plugin;

    if (index != 0)
        return false;

    // The memset leaves cookie NULL and module an empty string.
    memset (info, 0, sizeof (*info));
    info->id = gainParamId;
    info->flags = paramIsAutomatable;
    snprintf (info->name, sizeof (info->name), "Gain");
    info->minValue = QM_GAIN_MIN_DECIBELS;
    info->maxValue = QM_GAIN_MAX_DECIBELS;
    info->defaultValue = QM_GAIN_DEFAULT_DECIBELS;
    return true;
}

static bool paramGetValue (const ClapPlugin* plugin, uint32_t id, double* value)
{
    if (id != gainParamId)
        return false;

    *value = qmSharedGet (&demoOf (plugin)->gain);
    return true;
}

static bool paramValueToText (const ClapPlugin* plugin, uint32_t id, double value, char* text, uint32_t capacity)
{
    (void) plugin;

    // A zero capacity is refused because not even the terminator would fit.
    if (id != gainParamId || capacity == 0 || ! qmGainIsUsable (value))
        return false;

    /* What is played: the value as the gain clamps it. */
    qmFormatNumber (text, capacity, "%.1f dB", (double) qmGainClamp (value));
    return true;
}

static bool paramTextToValue (const ClapPlugin* plugin, uint32_t id, const char* text, double* value)
{
    (void) plugin;
    double decibels = 0.0;

    if (id != gainParamId || text == NULL || ! qmParseDecibels (text, &decibels))
        return false;

    *value = qmGainClamp (decibels);
    return true;
}

/* Changes while the plug-in does not process: the audio thread takes them up at its next block. */
static void paramFlush (const ClapPlugin* plugin, const ClapInputEvents* in, const ClapOutputEvents* out)
{
    (void) out;
    DemoGain* self = demoOf (plugin);
    const uint32_t count = in != NULL ? in->size (in) : 0;

    for (uint32_t i = 0; i < count; ++i)
    {
        float decibels = 0.0f;

        // qmSharedLoad is used here rather than qmSharedSet: the value waits until pluginProcess
        // takes it up through qmSharedTakeLoaded, or a settle applies it. Nothing is written to
        // out.
        if (gainOfEvent (in->get (in, i), &decibels))
            qmSharedLoad (&self->gain, decibels);
    }
}

static const ClapParams params =
{
    paramCount, paramGetInfo, paramGetValue, paramValueToText, paramTextToValue, paramFlush
};

//==============================================================================
/* The state is the gain in decibels as text, so that it reads the same on every machine. Streams
   may take or give fewer bytes per call than asked: both directions loop. */
enum { stateSize = 32 };

static bool stateSave (const ClapPlugin* plugin, const ClapOutputStream* stream)
{
    char text[stateSize] = { 0 };
    // Nine significant digits are enough for a float to read back as the same value.
    qmFormatNumber (text, sizeof (text), "%.9g", (double) qmSharedGet (&demoOf (plugin)->gain));
    // The +1 writes the terminating zero too, so a reader sees where the number ends.
    const uint64_t size = strlen (text) + 1;

    for (uint64_t done = 0; done < size;)
    {
        const int64_t written = stream->write (stream, text + done, size - done);

        // A zero return is a failure as well, so a stream that accepts nothing cannot make this
        // loop spin forever.
        if (written <= 0)
            return false;

        done += (uint64_t) written;
    }

    return true;
}

/* The host re-reads the value once the state is in, as it would not know it changed. */
static bool stateLoad (const ClapPlugin* plugin, const ClapInputStream* stream)
{
    DemoGain* self = demoOf (plugin);
    char text[stateSize] = { 0 };
    uint64_t size = 0;

    // At most 31 bytes are read, so the last byte of the zeroed array always terminates the text;
    // a longer state is cut off there and left to the parser.
    while (size < sizeof (text) - 1)
    {
        const int64_t read = stream->read (stream, text + size, sizeof (text) - 1 - size);

        if (read < 0)
            return false;

        // End of stream: whatever has been read so far is parsed.
        if (read == 0)
            break;

        size += (uint64_t) read;
    }

    double decibels = 0.0;

    // On a parse failure the gain is left unchanged.
    if (! qmParseDecibels (text, &decibels))
        return false;

    // Loaded rather than set, so the audio thread picks the value up at its next block, as with a
    // flush.
    qmSharedLoad (&self->gain, qmGainClamp (decibels));

    if (self->hostParams != NULL)
        self->hostParams->rescan (self->host, rescanValues);

    return true;
}

static const ClapState state = { stateSave, stateLoad };

//==============================================================================
static const void* pluginGetExtension (const ClapPlugin* plugin, const char* id)
{
    (void) plugin;

    if (strcmp (id, "clap.audio-ports") == 0)
        return &audioPorts;

    if (strcmp (id, "clap.params") == 0)
        return &params;

    if (strcmp (id, "clap.state") == 0)
        return &state;

    return NULL;
}

static uint32_t factoryGetPluginCount (const ClapFactory* factory)
{
    (void) factory;
    return 1;
}

static const ClapDescriptor* factoryGetPluginDescriptor (const ClapFactory* factory, uint32_t index)
{
    (void) factory;
    return index == 0 ? &descriptor : NULL;
}

static const ClapPlugin* factoryCreatePlugin (const ClapFactory* factory, const ClapHost* host, const char* pluginId)
{
    (void) factory;

    if (pluginId == NULL || strcmp (pluginId, descriptor.id) != 0)
        return NULL;

    // calloc zeroes hostParams and seenLoads, which later code relies on for their starting
    // values.
    DemoGain* self = calloc (1, sizeof (DemoGain));

    if (self == NULL)
        return NULL;

    // The descriptor pointer and self as pluginData tie the host's handle to this block, which
    // demoOf and pluginDestroy depend on.
    const ClapPlugin plugin =
    {
        &descriptor, self, pluginInit, pluginDestroy, pluginActivate, pluginDeactivate,
        pluginStartProcessing, pluginStopProcessing, pluginReset, pluginProcess,
        pluginGetExtension, pluginOnMainThread
    };

    self->plugin = plugin;
    self->host = host;
    // Gain and rate get defaults before settling, so the plug-in is in a consistent state even
    // before activate supplies the host's rate.
    qmSharedSet (&self->gain, QM_GAIN_DEFAULT_DECIBELS);
    qmRampSetSampleRate (&self->ramp, QM_GAIN_DEFAULT_SAMPLE_RATE);
    qmSharedSettle (&self->gain, &self->seenLoads, &self->ramp);
    return &self->plugin;
}

static const ClapFactory factory = { factoryGetPluginCount, factoryGetPluginDescriptor, factoryCreatePlugin };

// Nothing global is set up: the factory and tables are static, and each instance holds its own
// state.
static bool entryInit (const char* pluginPath)
{
    (void) pluginPath;
    return true;
}

static void entryDeinit (void)
{
}

static const void* entryGetFactory (const char* factoryId)
{
    // Only the plugin factory is offered; any other id, or NULL, gets NULL.
    return factoryId != NULL && strcmp (factoryId, "clap.plugin-factory") == 0 ? &factory : NULL;
}

QM_EXPORT const ClapEntry clap_entry = { { 1, 1, 0 }, entryInit, entryDeinit, entryGetFactory };
