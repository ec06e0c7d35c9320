#include "install/InstallStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Closes the descriptor when it goes. */
    struct FileDescriptor
    {
        explicit FileDescriptor (int d) noexcept : fd (d) {}
        ~FileDescriptor() { if (fd >= 0) ::close (fd); }

        const int fd;

        JUCE_DECLARE_NON_COPYABLE (FileDescriptor)
    };

    /** The whole file, when it is a regular file of at most `limit` bytes. A FIFO or a device
        in its place would block the paint or never end, so anything else reads as nothing. */
    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t limit)
    {
        // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
        const FileDescriptor handle { ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) };

        struct stat info {};

        if (handle.fd < 0 || ::fstat (handle.fd, &info) != 0 || ! S_ISREG (info.st_mode)
             || info.st_size < 0 || (juce::uint64) info.st_size > limit)
            return std::nullopt;

        // One byte more than the limit, to notice a file that grew since fstat.
        juce::MemoryBlock bytes (limit + 1);
        size_t filled = 0;

        while (filled < bytes.getSize())
        {
            const auto n = ::read (handle.fd, static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return std::nullopt;

            if (n == 0)
                break;

            filled += (size_t) n;
        }

        if (filled > limit)
            return std::nullopt;

        bytes.setSize (filled);
        return bytes;
    }
}

InstallStatus::InstallStatus (State s, juce::String version)
    : state (s), installedVersion (std::move (version))
{
}

InstallStatus InstallStatus::read (const juce::File& bundle, bool readsVersion, const juce::String& productVersion)
{
    if (! bundle.exists())
        return { State::notInstalled, {} };

    auto version = readsVersion ? readModuleVersion (bundle) : juce::String();

    // Natural order, so that 1.0.9 sorts before 1.0.10; a newer installed version is left alone.
    const auto isOlder = version.isNotEmpty() && version.compareNatural (productVersion) < 0;

    return { isOlder ? State::needsUpdate : State::installed, std::move (version) };
}

juce::String InstallStatus::readModuleVersion (const juce::File& bundle)
{
    const auto bytes = readRegularFile (bundle.getChildFile ("Contents/Resources/moduleinfo.json"), maxModuleInfoBytes);

    if (! bytes.has_value())
        return {};

    return parseModuleVersion (bytes->getData(), bytes->getSize());
}

juce::String InstallStatus::parseModuleVersion (const void* data, size_t size)
{
    // Decoded as juce::File::loadFileAsString would (a byte-order mark picks UTF-16), and the
    // plug-in's build writes trailing commas, which juce::JSON accepts.
    const auto parsed = juce::JSON::parse (juce::String::createStringFromData (data, (int) size));

    if (! parsed.isObject())
        return {};

    return parsed.getProperty ("Version", {}).toString();
}

juce::String InstallStatus::getText() const
{
    const juce::String word = state == State::notInstalled ? "NOT INSTALLED"
                            : state == State::needsUpdate  ? "NEEDS UPDATE"
                                                           : "INSTALLED";

    return installedVersion.isEmpty() ? word : "v" + installedVersion + " " + word;
}
