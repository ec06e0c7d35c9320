#pragma once

#include "install/FilePath.h"
#include "install/ZipReader.h"

#include <sys/types.h>

/** Writes entries of an archive to disk, checking every step, so that a failure is reported
    with its cause and never passes as a complete file.

    It never writes through a symbolic link and never over something that is already there:
    what it creates is new, so an archive cannot reach outside the folder it is unpacked into. */
class EntryWriter final
{
public:
    explicit EntryWriter (const ZipReader& archiveToRead);

    /** Creates the folders of `relativePath` under `root` as needed. Every part of the path
        that exists must be a real folder: anything else means the archive names one path twice. */
    static juce::Result createFolders (const FilePath& root, const std::string& relativePath);

    /** Writes a file or symbolic-link entry to `target`, whose folder exists and which must
        not exist itself. A file gets the entry's stored permission bits, narrowed by the umask,
        and is on disk (fsync) when this returns; its folder is not. */
    juce::Result write (const ZipReader::Entry& entry, const FilePath& target) const;

    /** The mode a file entry is created with, before the umask narrows it: its stored bits,
        or read and write for all where it stores none. */
    static mode_t creationMode (const ZipReader::Entry& entry);

private:
    juce::Result writeFile (const ZipReader::Entry& entry, const FilePath& target) const;
    juce::Result writeSymbolicLink (const ZipReader::Entry& entry, const FilePath& target) const;
    juce::Result inflateInPlace (const ZipReader::Entry& entry, int fd) const;
    juce::Result inflateByChunks (const ZipReader::Entry& entry, int fd) const;

    const ZipReader& archive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EntryWriter)
};
