/* The demo plug-in's CLAP binary: the mono gain of qm_demo_gain.h with one parameter, its
   amount in decibels. The types below are declared here from the format's published ABI
   (version 1.1), only as far as this plug-in uses them. The descriptor's strings come from the
   build's product constants. */

#include "qm_demo_gain.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define QM_EXPORT __attribute__ ((visibility ("default")))

typedef struct
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} ClapVersion;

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

typedef struct ClapHost ClapHost;

typedef struct
{
    uint32_t size;
    uint32_t time;
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
} ClapEventHeader;

enum { coreEventSpace = 0, eventParamValue = 5 };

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

enum { processError = 0, processContinue = 1 };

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

enum { gainParamId = 0 };

static const char* const features[] = { "audio-effect", "utility", "mono", NULL };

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

/* The host never calls process, flush, load and getValue at the same time for one instance. */
typedef struct
{
    ClapPlugin plugin;
    double gain;
} DemoGain;

static DemoGain* demoOf (const ClapPlugin* plugin)
{
    return (DemoGain*) plugin->pluginData;
}

static void applyEvents (DemoGain* self, const ClapInputEvents* events)
{
    const uint32_t count = events != NULL ? events->size (events) : 0;

    for (uint32_t i = 0; i < count; ++i)
    {
        const ClapEventHeader* header = events->get (events, i);

        if (header->spaceId == coreEventSpace && header->type == eventParamValue)
        {
            const ClapParamValueEvent* event = (const ClapParamValueEvent*) header;

            if (event->paramId == gainParamId)
                self->gain = qmGainClamp ((float) event->value);
        }
    }
}

//==============================================================================
static bool pluginInit (const ClapPlugin* plugin)
{
    (void) plugin;
    return true;
}

static void pluginDestroy (const ClapPlugin* plugin)
{
    free (demoOf (plugin));
}

static bool pluginActivate (const ClapPlugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    (void) plugin;
    (void) sampleRate;
    (void) minFrames;
    (void) maxFrames;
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
    (void) plugin;
}

/* The gain changes at block boundaries only: a change inside a block applies to all of it. */
static int32_t pluginProcess (const ClapPlugin* plugin, const ClapProcess* process)
{
    DemoGain* self = demoOf (plugin);
    applyEvents (self, process->inEvents);

    if (process->audioInputCount < 1 || process->audioOutputCount < 1)
        return processError;

    const ClapAudioBuffer* in = &process->audioInputs[0];
    ClapAudioBuffer* out = &process->audioOutputs[0];

    if (in->channelCount < 1 || out->channelCount < 1)
        return processError;

    const float factor = qmGainFactor ((float) self->gain);

    /* Reads each sample before writing it, so hosts may process in place. */
    if (in->data32 != NULL && out->data32 != NULL)
    {
        for (uint32_t i = 0; i < process->frameCount; ++i)
            out->data32[0][i] = in->data32[0][i] * factor;
    }
    else if (in->data64 != NULL && out->data64 != NULL)
    {
        for (uint32_t i = 0; i < process->frameCount; ++i)
            out->data64[0][i] = in->data64[0][i] * factor;
    }
    else
    {
        return processError;
    }

    out->constantMask = factor == 0.0f ? 1 : in->constantMask;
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
    return 1;
}

static bool portGet (const ClapPlugin* plugin, uint32_t index, bool isInput, ClapAudioPortInfo* info)
{
    (void) plugin;

    if (index != 0)
        return false;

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

    *value = demoOf (plugin)->gain;
    return true;
}

static bool paramValueToText (const ClapPlugin* plugin, uint32_t id, double value, char* text, uint32_t capacity)
{
    (void) plugin;

    if (id != gainParamId || capacity == 0)
        return false;

    snprintf (text, capacity, "%.1f dB", value);
    return true;
}

static bool paramTextToValue (const ClapPlugin* plugin, uint32_t id, const char* text, double* value)
{
    (void) plugin;
    char* end = NULL;
    const double parsed = strtod (text, &end);

    if (id != gainParamId || end == text)
        return false;

    *value = qmGainClamp ((float) parsed);
    return true;
}

static void paramFlush (const ClapPlugin* plugin, const ClapInputEvents* in, const ClapOutputEvents* out)
{
    (void) out;
    applyEvents (demoOf (plugin), in);
}

static const ClapParams params =
{
    paramCount, paramGetInfo, paramGetValue, paramValueToText, paramTextToValue, paramFlush
};

//==============================================================================
/* The state is the gain in decibels as text, so that it reads the same on every machine. */
enum { stateSize = 32 };

static bool stateSave (const ClapPlugin* plugin, const ClapOutputStream* stream)
{
    char text[stateSize] = { 0 };
    snprintf (text, sizeof (text), "%.9g", demoOf (plugin)->gain);
    const uint64_t size = strlen (text) + 1;

    return stream->write (stream, text, size) == (int64_t) size;
}

static bool stateLoad (const ClapPlugin* plugin, const ClapInputStream* stream)
{
    char text[stateSize] = { 0 };
    uint64_t size = 0;

    while (size < sizeof (text) - 1)
    {
        const int64_t read = stream->read (stream, text + size, sizeof (text) - 1 - size);

        if (read < 0)
            return false;

        if (read == 0)
            break;

        size += (uint64_t) read;
    }

    char* end = NULL;
    const double gain = strtod (text, &end);

    if (end == text)
        return false;

    demoOf (plugin)->gain = qmGainClamp ((float) gain);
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
    (void) host;

    if (pluginId == NULL || strcmp (pluginId, descriptor.id) != 0)
        return NULL;

    DemoGain* self = calloc (1, sizeof (DemoGain));

    if (self == NULL)
        return NULL;

    const ClapPlugin plugin =
    {
        &descriptor, self, pluginInit, pluginDestroy, pluginActivate, pluginDeactivate,
        pluginStartProcessing, pluginStopProcessing, pluginReset, pluginProcess,
        pluginGetExtension, pluginOnMainThread
    };

    self->plugin = plugin;
    self->gain = QM_GAIN_DEFAULT_DECIBELS;
    return &self->plugin;
}

static const ClapFactory factory = { factoryGetPluginCount, factoryGetPluginDescriptor, factoryCreatePlugin };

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
    return factoryId != NULL && strcmp (factoryId, "clap.plugin-factory") == 0 ? &factory : NULL;
}

QM_EXPORT const ClapEntry clap_entry = { { 1, 1, 0 }, entryInit, entryDeinit, entryGetFactory };
