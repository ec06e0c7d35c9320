#pragma once

#include "install/FilePath.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** Puts folders on disk, so that what was created or renamed in them survives a power cut.
    (The engine syncs each file as it finishes writing it; a file's name lives in its folder.) */
namespace DiskSync
{
    /** fsync of one folder, or of the folder a link leads to: the names in it, as they are now. */
    juce::Result syncFolder (const FilePath& folder);

    /** syncFolder() on `root` and on every folder below it; symbolic links are not followed.
        Each folder synced adds one to `synced`, when given. */
    juce::Result syncFolderTree (const FilePath& root, std::atomic<std::int64_t>* synced = nullptr);
}
