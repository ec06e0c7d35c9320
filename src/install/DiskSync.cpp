#include "install/DiskSync.h"

#include "install/FailureReasons.h"
#include "install/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace DiskSync
{
    juce::Result syncFolder (const juce::File& folder)
    {
        // An install folder may well be a link to a folder elsewhere: its target is synced.
        const auto fd = ::open (PosixFiles::path (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
            return juce::Result::fail (FailureReasons::forError (errno));

        const auto synced = ::fsync (fd) == 0;
        const auto error = errno;
        ::close (fd);

        return synced ? juce::Result::ok() : juce::Result::fail (FailureReasons::forError (error));
    }

    juce::Result syncFolderTree (const juce::File& root)
    {
        if (! PosixFiles::isRealDirectory (root))
            return juce::Result::ok();   // a bundle that is one file has no folder of its own

        for (const auto& folder : root.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (PosixFiles::isRealDirectory (folder))
                if (auto result = syncFolder (folder); result.failed())
                    return result;

        return syncFolder (root);
    }
}
