#pragma once

#include "install/FilePath.h"
#include "install/PayloadPack.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

/** Writes the entries of one part of the payload to disk, checking every step, so that a
    failure is reported with its cause and never passes as a complete file.

    The part's files are reserved first, then decoded in one pass and written with write()
    piece by piece, so that no page of a new file is zero-filled only to be overwritten. A part
    compressed against another gets that base decoded once for all the formats a run installs
    side by side. Each large file's finished ranges are handed to the disk while the rest is
    decoded, and every file is synced before the writer returns.

    It never writes through a symbolic link and never over something that is already there:
    what it creates is new, so a payload cannot reach outside the folder it is unpacked into. */
class EntryWriter final
{
public:
    EntryWriter (const PayloadPack& pack, const PayloadPack::Part& part);

    /** Creates the folders of `relativePath` under `root` as needed. Every part of the path
        that exists must be a real folder: anything else means the payload names one path twice. */
    static juce::Result createFolders (const FilePath& root, const std::string& relativePath);

    /** Creates a symbolic-link entry at `target`, whose folder exists and which must not exist. */
    static juce::Result writeSymbolicLink (const PayloadPack::Entry& entry, const FilePath& target);

    struct File
    {
        const PayloadPack::Entry* entry;
        FilePath target;
    };

    /** Counters the writer adds to as it goes, when given. */
    struct Counters
    {
        std::atomic<std::int64_t>* bytesWritten = nullptr;
        std::atomic<std::int64_t>* filesSynced = nullptr;
    };

    /** Writes every file of the part, in the part's order, to its target, whose folder exists
        and which must not exist itself. A file gets the entry's permission bits, narrowed by
        the umask, and all are on disk (fsync) when this returns; their folders are not. */
    juce::Result writeFiles (const std::vector<File>& files, Counters counters) const;

    /** The mode a file entry is created with, before the umask narrows it: its stored bits,
        or read and write for all where it stores none. */
    static mode_t creationMode (const PayloadPack::Entry& entry);

private:
    juce::Result writeByPieces (const std::vector<File>& files, const void* baseContent,
                                const std::function<void (size_t)>& written) const;

    const PayloadPack& pack;
    const PayloadPack::Part& part;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EntryWriter)
};
