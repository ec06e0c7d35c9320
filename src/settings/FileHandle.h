#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>
#include <utility>

/** A file descriptor that is closed exactly once; closing can be checked, since a file system
    may report a failed write only there. */
class FileHandle final
{
public:
    explicit FileHandle (int fileDescriptor) noexcept : fd (fileDescriptor) {}
    ~FileHandle()                     { if (fd >= 0) ::close (fd); }

    bool isOpen() const noexcept      { return fd >= 0; }
    int get() const noexcept          { return fd; }

    bool close() noexcept             { return ::close (std::exchange (fd, -1)) == 0; }

private:
    int fd;

    JUCE_DECLARE_NON_COPYABLE (FileHandle)
};
