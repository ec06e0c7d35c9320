#pragma once

#include <juce_core/juce_core.h>

/** The few file-system questions the install engine asks without following a final symbolic
    link, which juce::File's own checks do follow (a dangling link would look absent). */
namespace PosixFiles
{
    /** True when anything, a broken symbolic link included, is at the path. */
    bool exists (const juce::File& file);

    /** True for a directory that is not a symbolic link. */
    bool isRealDirectory (const juce::File& file);

    /** The path as the system calls take it; valid as long as `file` is. */
    inline const char* path (const juce::File& file)  { return file.getFullPathName().toRawUTF8(); }
}
