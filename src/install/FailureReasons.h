#pragma once

#include "install/FilePath.h"

#include <juce_core/juce_core.h>

/** The short reasons, in words a user understands, that a failed install or uninstall gives.
    They complete a sentence that names the format, so they start in lower case. */
namespace FailureReasons
{
    /** The reason for a failed system call, from its errno. */
    juce::String forError (int errorNumber);

    /** A failed result with the reason for the system call that just failed. */
    juce::Result failWithErrno();

    /** The payload is not a pack, is cut short or damaged, does not hold the bundle whole, or
        holds something beside it or outside the install folder. */
    juce::String damagedArchive();

    juce::String installFolderIsFile();

    /** The install folder is a symbolic link whose target does not exist. */
    juce::String installFolderLinkIsBroken();

    /** Why a missing install folder could not be made, from mkdir's errno. */
    juce::String cannotCreateFolder (int errorNumber);

    /** The disk has less free space than the unpacked bundle needs. */
    juce::String notEnoughSpace (juce::int64 bytesNeeded, juce::int64 bytesFree);

    /** An earlier run, interrupted or failed, left files that still cannot be removed; names
        the first, or the folder holding it where that folder denies the change. */
    juce::String leftoversInTheWay (const FilePath& pathLeft);

    /** The bundle left the install folder, but not all of its files could be deleted; names
        the first that stayed. */
    juce::String bundleNotFullyDeleted (const juce::String& pathLeft);

    /** The new bundle is in place and the old one gone, but syncing the swap failed: the disk
        did not confirm it. `reason` is that failure's. */
    juce::String installedButNotSaved (const juce::String& reason);

    /** The bundle is gone, but syncing its removal failed. */
    juce::String removedButNotSaved (const juce::String& reason);

    /** Another copy of the installer holds the bundle of that format and did not finish in time. */
    juce::String anotherCopyIsBusy (const juce::String& formatName);

    /** Something at the lock file's name keeps every run out: anything but a regular file
        (errorNumber 0), or a file that cannot be opened (its errno). */
    juce::String lockFileUnusable (const juce::String& lockFile, int errorNumber);

    /** The system would give the run no thread (a process limit reached): nothing was done. */
    juce::String noThreadForRun (int errorNumber);

    /** A failure that came without a reason of its own. */
    juce::String unknown();
}
