// The zip reader and what an install does with an archive, on any bytes: every entry the
// reader accepts is read, and the bytes are installed into an empty folder and uninstalled.
// Besides memory errors, it fails on a broken promise: an entry read to the end that is not
// as long as the directory says, an install that leaves anything but the bundle, a failed one
// that leaves anything at all, or an uninstall that leaves the folder not empty.

#include "FuzzTarget.h"
#include "ProductInfo.h"
#include "install/BundleInstaller.h"
#include "install/ZipReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    [[noreturn]] void broken (const char* promise, const juce::String& detail = {})
    {
        std::fprintf (stderr, "broken: %s %s\n", promise, detail.toRawUTF8());
        std::abort();
    }

    /** An empty folder of this process, removed at exit. */
    struct InstallFolder
    {
        InstallFolder()
        {
            folder.createDirectory();
        }

        ~InstallFolder()
        {
            folder.deleteRecursively();
        }

        juce::Array<juce::File> contents() const
        {
            // Hidden files too: the staging folders are hidden.
            return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        }

        void empty() const
        {
            for (const auto& child : contents())
                child.deleteRecursively();
        }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("qm_fuzz_zip", {}, false);
    };

    void readEveryEntry (const ZipReader& reader)
    {
        for (const auto& entry : reader.getEntries())
        {
            juce::int64 numBytes = 0;
            const auto complete = reader.read (entry, [&numBytes] (const void*, size_t n)
            {
                numBytes += (juce::int64) n;
                return true;
            });

            if (complete && numBytes != entry.uncompressedSize)
                broken ("an entry read to the end has the size its directory gives:", entry.name);
        }
    }

    // The bundle the archive seems to hold, so that inputs get past the plan's name check.
    juce::String bundleNameFor (const ZipReader& reader)
    {
        const juce::String product { ProductInfo::productName };

        for (const auto* extension : { ".vst3", ".clap", ".lv2" })
            if (reader.isValid() && ! reader.getEntries().empty()
                 && reader.getEntries().front().name.startsWith (product + extension))
                return product + extension;

        return product + ".vst3";
    }

    void installAndUninstall (const InstallFolder& target, const juce::String& bundleName,
                              const uint8_t* data, size_t size)
    {
        const BundleInstaller installer { target.folder, bundleName };
        const auto installed = installer.install (data, size);
        const auto left = target.contents();

        if (installed.failed() && ! left.isEmpty())
            broken ("a failed install leaves the folder as it was; left:", left[0].getFileName());

        if (installed.wasOk() && (left.size() != 1 || left[0].getFileName() != bundleName))
            broken ("an install leaves the bundle and nothing else");

        if (installed.wasOk() && (installer.uninstall().failed() || ! target.contents().isEmpty()))
            broken ("an uninstall removes the bundle");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const InstallFolder target;

    const ZipReader reader { data, size };

    if (reader.isValid())
        readEveryEntry (reader);

    installAndUninstall (target, bundleNameFor (reader), data, size);
    target.empty();
    return 0;
}
