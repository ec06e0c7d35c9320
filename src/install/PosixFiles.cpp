#include "install/PosixFiles.h"

#include <sys/stat.h>

namespace PosixFiles
{
    bool exists (const juce::File& file)
    {
        struct stat info;
        return ::lstat (path (file), &info) == 0;
    }

    bool isRealDirectory (const juce::File& file)
    {
        struct stat info;
        return ::lstat (path (file), &info) == 0 && S_ISDIR (info.st_mode);
    }
}
