/* The demo plug-in's VST3 binary: the three exports a Linux VST3 module carries, and a plug-in
   factory, laid out from the format's published ABI, that names its vendor and holds no
   classes, matching the empty class list of moduleinfo.json. The vendor strings come from the
   build's product constants. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define QM_EXPORT __attribute__ ((visibility ("default")))

typedef int32_t QmResult;

enum { resultOk = 0, noInterface = -1, invalidArgument = 2 };
enum { factoryFlagUnicode = 1 << 4 };

typedef struct
{
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
} QmFactoryInfo;

typedef struct QmFactory QmFactory;

/* A COM-style object: a pointer to a table of functions taking the object first. */
typedef struct
{
    QmResult (*queryInterface) (QmFactory* self, const char interfaceId[16], void** object);
    uint32_t (*addRef) (QmFactory* self);
    uint32_t (*release) (QmFactory* self);
    QmResult (*getFactoryInfo) (QmFactory* self, QmFactoryInfo* info);
    int32_t (*countClasses) (QmFactory* self);
    QmResult (*getClassInfo) (QmFactory* self, int32_t index, void* info);
    QmResult (*createInstance) (QmFactory* self, const char* classId, const char* interfaceId, void** object);
} QmFactoryFunctions;

struct QmFactory
{
    const QmFactoryFunctions* functions;
};

/* The base interface and the plug-in factory interface, in the byte order of non-Windows builds. */
static const char baseInterfaceId[16] =
    { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, (char) 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };
static const char factoryInterfaceId[16] =
    { 0x7A, 0x4D, (char) 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, (char) 0xAE, (char) 0xD9, (char) 0xD2, (char) 0xEE, 0x0B, 0x43, (char) 0xBF, (char) 0x9F };

static QmResult queryInterface (QmFactory* self, const char interfaceId[16], void** object)
{
    if (memcmp (interfaceId, baseInterfaceId, 16) == 0 || memcmp (interfaceId, factoryInterfaceId, 16) == 0)
    {
        *object = self;
        return resultOk;
    }

    *object = NULL;
    return noInterface;
}

/* The factory is a static object: counting references would change nothing. */
static uint32_t addRef (QmFactory* self)
{
    (void) self;
    return 1;
}

static uint32_t release (QmFactory* self)
{
    (void) self;
    return 1;
}

static void copyText (char* destination, size_t capacity, const char* text)
{
    strncpy (destination, text, capacity - 1);
    destination[capacity - 1] = 0;
}

static QmResult getFactoryInfo (QmFactory* self, QmFactoryInfo* info)
{
    (void) self;

    if (info == NULL)
        return invalidArgument;

    memset (info, 0, sizeof (*info));
    copyText (info->vendor, sizeof (info->vendor), QM_COMPANY_NAME);
    copyText (info->url, sizeof (info->url), QM_PRODUCT_PAGE_URL);
    copyText (info->email, sizeof (info->email), "mailto:" QM_SUPPORT_MAILBOX);
    info->flags = factoryFlagUnicode;
    return resultOk;
}

static int32_t countClasses (QmFactory* self)
{
    (void) self;
    return 0;
}

static QmResult getClassInfo (QmFactory* self, int32_t index, void* info)
{
    (void) self;
    (void) index;
    (void) info;
    return invalidArgument;
}

static QmResult createInstance (QmFactory* self, const char* classId, const char* interfaceId, void** object)
{
    (void) self;
    (void) classId;
    (void) interfaceId;
    *object = NULL;
    return noInterface;
}

static const QmFactoryFunctions factoryFunctions =
{
    queryInterface, addRef, release, getFactoryInfo, countClasses, getClassInfo, createInstance
};

static QmFactory factory = { &factoryFunctions };

QM_EXPORT bool ModuleEntry (void* sharedLibraryHandle)
{
    (void) sharedLibraryHandle;
    return true;
}

QM_EXPORT bool ModuleExit (void)
{
    return true;
}

QM_EXPORT QmFactory* GetPluginFactory (void)
{
    return &factory;
}
