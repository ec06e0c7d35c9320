/* The demo plug-in's CLAP binary. It exports the entry point that every CLAP file carries,
   declared here from the format's published ABI, and offers no factory, so a host that scans
   it finds a valid file with no plug-ins in it. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef struct
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} QmClapVersion;

typedef struct
{
    QmClapVersion clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit) (void);
    const void* (*getFactory) (const char* factoryId);
} QmClapEntry;

static bool init (const char* pluginPath)
{
    (void) pluginPath;
    return true;
}

static void deinit (void)
{
}

/* Null means "this factory is not provided", which the ABI allows for every factory. */
static const void* getFactory (const char* factoryId)
{
    (void) factoryId;
    return NULL;
}

__attribute__ ((visibility ("default"))) const QmClapEntry clap_entry =
{
    { 1, 1, 0 },
    init,
    deinit,
    getFactory
};
