#include "install/DiskSync.h"

#include "install/FailureReasons.h"
#include "install/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>

namespace DiskSync
{
    juce::Result syncFolder (const FilePath& folder)
    {
        // An install folder may well be a link to a folder elsewhere: its target is synced.
        const auto fd = PosixFiles::open (folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
            return juce::Result::fail (FailureReasons::forError (errno));

        const auto synced = PosixFiles::fsyncRetryingInterrupted (fd) == 0;
        const auto error = errno;
        PosixFiles::close (fd);

        return synced ? juce::Result::ok() : juce::Result::fail (FailureReasons::forError (error));
    }

    juce::Result syncFolderTree (const FilePath& root, std::atomic<std::int64_t>* synced)
    {
        if (! PosixFiles::isRealDirectory (root))
            return juce::Result::ok();   // a bundle that is one file has no folder of its own

        // Names are read as bytes: the bundle's may be anything the archive allowed. A folder
        // not read to its end is one whose sub-folders were not all synced.
        const auto listing = PosixFiles::list (root);

        if (listing.error != 0)
            return juce::Result::fail (FailureReasons::forError (listing.error));

        for (const auto& name : listing.names)
            if (auto result = syncFolderTree (root.getChild (name), synced); result.failed())
                return result;

        auto result = syncFolder (root);

        if (result.wasOk() && synced != nullptr)
            ++*synced;

        return result;
    }
}
