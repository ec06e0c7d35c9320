#pragma once

#include "install/FilePath.h"

/** Replaces the settings file's content in one step, so that a reader never sees half a file. */
class SettingsWriter final
{
public:
    /** Writes `content` into a new file beside the one the path finally names (through any
        symbolic links, which stay as they are) and renames it over that one, keeping its
        permissions. Fails, changing nothing, when the file is read-only or not a regular file,
        or when its folder is missing. */
    static juce::Result replace (const FilePath& file, const juce::MemoryBlock& content);

    SettingsWriter() = delete;
};
