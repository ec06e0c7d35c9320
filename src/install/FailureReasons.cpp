/*
 * Turns error numbers and install situations into the sentences shown to the user, as strings or,
 * from failWithErrno, as a failed juce::Result. forError is the common path: a few common error
 * numbers get plain words, and any other falls back to the system's own text. cannotCreateFolder
 * and failWithErrno both go through it. failWithErrno reads errno when it is called, so it must
 * come straight after the failing call, before anything that may change errno.
 */
#include "install/FailureReasons.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace FailureReasons
{
    // EACCES and EPERM share one message, since either way the folder refuses the write. For
    // example, ENOSPC gives "the disk is full", while an unlisted number such as EBUSY gives the
    // strerror text in parentheses.
    juce::String forError (int errorNumber)
    {
        switch (errorNumber)
        {
            case EACCES:
            case EPERM:        return "the install folder is not writable";
            case EROFS:        return "the install folder is on a read-only disk";
            case ENOSPC:       return "the disk is full";
            case EDQUOT:       return "the disk quota is used up";
            case EFBIG:        return "a file is too large for the disk";
            case ENOTDIR:      return "a part of the install folder path is a file";
            case ENAMETOOLONG: return "the install folder path is too long";
            case EIO:          return "the disk reported a read or write error";
            default:           break;
        }

        return "the file system reported an error (" + juce::String (std::strerror (errorNumber)) + ")";
    }

    juce::Result failWithErrno()
    {
        // errno is read here, not passed in, so no call may come between the failure and this one.
        return juce::Result::fail (forError (errno));
    }

    juce::String noThreadForRun (int errorNumber)
    {
        return "the system would start no thread for the run (" + juce::String (std::strerror (errorNumber))
                 + "); nothing was changed";
    }

    juce::String cannotCreateFolder (int errorNumber)
    {
        // Permission errors get a message about creating the folder rather than writing in it;
        // every other number gets forError's wording.
        if (errorNumber == EACCES || errorNumber == EPERM)
            return "the install folder cannot be created (no permission)";

        return forError (errorNumber);
    }

    juce::String damagedArchive()            { return "the payload archive is damaged"; }
    juce::String installFolderIsFile()       { return "the install folder path is a file"; }
    juce::String installFolderLinkIsBroken() { return "the install folder is a link to a folder that does not exist"; }
    juce::String unknown()                   { return "could not be completed"; }

    juce::String leftoversInTheWay (const FilePath& pathLeft)
    {
        // Most often a folder of another owner's, or one made immutable: removing anything in
        // it takes that owner, so that folder is what the user must be told of.
        const auto folder = pathLeft.getParent();

        // Checks write and search permission on the parent folder. Only a refusal for permission
        // names that folder; any other outcome falls through to the generic message, which names
        // the path that was left.
        if (::access (folder.getCString(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM))
            return "files left by an earlier run cannot be removed: the folder " + folder.toDisplayString()
                     + " allows no changes (no permission)";

        return "files left by an earlier run could not be removed (" + pathLeft.toDisplayString() + ")";
    }

    juce::String bundleNotFullyDeleted (const juce::String& pathLeft)
    {
        return "the bundle was removed, but some of its files could not be deleted (" + pathLeft + ")";
    }

    juce::String installedButNotSaved (const juce::String& reason)
    {
        return "installed, but the disk reported an error while saving it: " + reason;
    }

    juce::String removedButNotSaved (const juce::String& reason)
    {
        return "removed, but the disk reported an error while saving the removal: " + reason;
    }

    juce::String anotherCopyIsBusy (const juce::String& formatName)
    {
        return "another copy of the installer is installing " + formatName;
    }

    juce::String lockFileUnusable (const juce::String& lockFile, int errorNumber)
    {
        // Zero is the caller's sign that the lock file exists but is not a regular file, so there
        // is no strerror text to give.
        if (errorNumber == 0)
            return "the lock file " + lockFile + " is not a regular file; remove it";

        const auto why = errorNumber == EACCES || errorNumber == EPERM ? juce::String ("no permission")
                                                                       : juce::String (std::strerror (errorNumber));
        return "the lock file " + lockFile + " cannot be opened (" + why + "); remove it";
    }

    juce::String notEnoughSpace (juce::int64 bytesNeeded, juce::int64 bytesFree)
    {
        // Both sizes go through juce's size description, so they read as units such as MB rather
        // than raw byte counts.
        return "the disk is full (" + juce::File::descriptionOfSizeInBytes (bytesNeeded) + " needed, "
                 + juce::File::descriptionOfSizeInBytes (bytesFree) + " free)";
    }
}
