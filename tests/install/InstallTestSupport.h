#pragma once

// What the install engine's tests share: payloads made and altered in memory, views of a
// folder that are easy to compare, a fixture with a temporary home, and child processes.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "install/Formats.h"
#include "PayloadPackWriter.h"

#include <zlib.h>
#include "TemporaryFolder.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace install_test
{
    inline const juce::String damaged { "the payload archive is damaged" };

    inline const juce::String vst3Bundle = Formats::get (Formats::vst3).getBundleName();

    //==============================================================================
    /** An entry of a payload built in memory; a path ending in '/' is a folder entry. */
    struct ArchiveEntry
    {
        juce::String path;
        juce::String content;
        std::uint16_t mode = 0;     // 0: none stored
    };

    inline juce::MemoryBlock toBlock (const std::string& bytes)
    {
        return { bytes.data(), bytes.size() };
    }

    /** A payload of one part, entries as given (names as raw bytes, in order). */
    inline juce::MemoryBlock makePack (const std::vector<PayloadPackWriter::Entry>& entries, int compressionLevel = 3)
    {
        PayloadPackWriter::Part part;
        part.entries = entries;
        return toBlock (PayloadPackWriter::write ({ part }, compressionLevel));
    }

    inline PayloadPackWriter::Entry packEntry (const ArchiveEntry& e)
    {
        PayloadPackWriter::Entry entry;
        const auto isFolder = e.path.endsWithChar ('/');
        entry.name = (isFolder ? e.path.dropLastCharacters (1) : e.path).toStdString();
        entry.kind = isFolder ? PayloadPackWriter::Kind::folder : PayloadPackWriter::Kind::file;
        entry.mode = e.mode;
        entry.modificationTime = juce::Time::getCurrentTime().toMilliseconds() / 1000;
        entry.content = isFolder ? std::string() : e.content.toStdString();
        return entry;
    }

    inline juce::MemoryBlock makeArchive (const std::vector<ArchiveEntry>& entries, int compressionLevel = 3)
    {
        std::vector<PayloadPackWriter::Entry> packEntries;

        for (const auto& e : entries)
            packEntries.push_back (packEntry (e));

        return makePack (packEntries, compressionLevel);
    }

    /** A string of the given length that compresses, but not to nothing. */
    inline juce::String filler (int length)
    {
        juce::MemoryOutputStream s;
        juce::Random random (length);

        while ((int) s.getDataSize() < length)
            s << juce::String (random.nextInt (1000)) << ' ';

        return s.toString().substring (0, length);
    }

    //==============================================================================
    // Where the parts of a pack lie, to alter them as damage or a careless tool would.
    constexpr size_t packHeaderSize = 16;

    inline std::uint32_t readLE (const juce::MemoryBlock& pack, size_t offset, int numBytes)
    {
        std::uint32_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | (std::uint8_t) pack[offset + (size_t) i];

        return value;
    }

    inline void writeLE (juce::MemoryBlock& pack, size_t offset, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            pack[offset + (size_t) i] = (char) (value >> (8 * i));
    }

    /** The table's CRC made good again after a change, as a tool that wrote it so would. */
    inline juce::MemoryBlock resealed (juce::MemoryBlock pack)
    {
        const auto tableSize = readLE (pack, 12, 4);
        const auto* table = static_cast<const unsigned char*> (pack.getData()) + packHeaderSize;
        writeLE (pack, 8, (std::uint32_t) ::crc32 (0, table, tableSize), 4);
        return pack;
    }

    /** Offsets of the first part's record and of its first entry's record in the table. */
    constexpr size_t firstPartRecord = packHeaderSize + 8;
    constexpr size_t firstEntryRecord = firstPartRecord + 32;

    /** Offsets inside an entry record: kind, mode, CRC, size. */
    constexpr size_t entryMode = 1, entryCrc = 3, entrySize = 7;
    //==============================================================================
    /** Short contents verbatim, longer ones by length and hash, to keep failure output readable. */
    inline juce::String describeContent (const juce::File& file)
    {
        const auto content = file.loadFileAsString();

        if (content.length() <= 40)
            return content;

        return juce::String (content.length()) + " characters, hash " + juce::String::toHexString (content.hashCode64());
    }

    /** Everything under a folder, links not followed: relative path -> content, "<folder>"
        or "-> target". Two equal snapshots mean nothing was changed, added or removed. */
    inline std::map<juce::String, juce::String> snapshot (const juce::File& root)
    {
        std::map<juce::String, juce::String> result;

        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            const auto key = f.getRelativePathFrom (root);

            if (f.isSymbolicLink())
                result[key] = "-> " + f.getNativeLinkedTarget();
            else if (f.isDirectory())
                result[key] = "<folder>";
            else
                result[key] = describeContent (f);
        }

        return result;
    }

    /** The names in a folder, sorted and joined, to compare and print readably. */
    inline juce::String childNames (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());

        names.sort (false);
        return names.joinIntoString (", ");
    }

    /** What a host scanning the folder would take for a bundle: anything with the format's
        extension, at any depth (VST3, CLAP), and every sub-folder holding a manifest (LV2). */
    inline juce::String bundlesAHostFinds (const juce::File& folder, const juce::String& extension)
    {
        juce::StringArray found;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            const auto isTopLevelFolderWithManifest = f.getParentDirectory() == folder && f.getChildFile ("manifest.ttl").existsAsFile();

            if (f.getFileName().endsWith (extension) || isTopLevelFolderWithManifest)
                found.addIfNotAlreadyThere (f.getRelativePathFrom (folder));
        }

        return found.joinIntoString (", ");
    }

    inline bool isRoot()   { return ::geteuid() == 0; }

    /** Runs work under a limit on the size of files it writes, so that a write past it fails
        (EFBIG) after smaller files were written, instead of ending the process. */
    inline juce::Result withFileSizeLimit (rlim_t bytes, const std::function<juce::Result()>& work)
    {
        rlimit previousLimit {};
        ::getrlimit (RLIMIT_FSIZE, &previousLimit);
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, previousLimit.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &limit);

        const auto result = work();

        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);
        return result;
    }

    /** Writes a text file, creating its folders. */
    inline void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    //==============================================================================
    /** Work done in a forked copy of the test process, as another copy of the installer would
        run: it hands back one line of text (a result's error message, or "ok"). */
    class ChildProcess final
    {
    public:
        explicit ChildProcess (std::function<std::string()> work)
        {
            int fds[2];

            if (::pipe (fds) != 0)
            {
                ADD_FAILURE() << "pipe failed";
                return;
            }

            pid = ::fork();

            if (pid == 0)
            {
                ::close (fds[0]);
                const auto line = work();
                [[maybe_unused]] const auto written = ::write (fds[1], line.data(), line.size());
                ::_exit (0);   // no test framework or static teardown in the copy
            }

            ::close (fds[1]);
            output = fds[0];
        }

        ~ChildProcess()     { waitForResult(); }

        bool hasEnded()
        {
            if (pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
                pid = 0;

            return pid <= 0;
        }

        std::string waitForResult()
        {
            char buffer[4096];

            for (ssize_t n; output >= 0 && (n = ::read (output, buffer, sizeof (buffer))) != 0;)
                if (n > 0)
                    result.append (buffer, (size_t) n);

            if (output >= 0)
                ::close (std::exchange (output, -1));

            if (pid > 0)
                ::waitpid (std::exchange (pid, 0), &status, 0);

            return result;
        }

    private:
        pid_t pid = -1;
        int output = -1, status = 0;
        std::string result;

        JUCE_DECLARE_NON_COPYABLE (ChildProcess)
    };

    inline std::string describe (const juce::Result& result)
    {
        return result.wasOk() ? "ok" : result.getErrorMessage().toStdString();
    }

    /** Runs work as a user without root's power to ignore permissions: as is when the tests
        run as such a user, otherwise in a child process that becomes "nobody" and is given
        the tree it works on. */
    inline std::string asOrdinaryUser (const juce::File& tree, std::function<juce::Result()> work)
    {
        if (! isRoot())
            return describe (work());

        constexpr uid_t nobody = 65534;
        const auto give = [] (const juce::File& f) { return ::lchown (f.getFullPathName().toRawUTF8(), nobody, nobody) == 0; };

        if (! give (tree))
            return "cannot give the test folder away";

        for (const auto& f : tree.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (! give (f))
                return "cannot give the test folder away";

        ChildProcess child { [&]
        {
            if (::setgroups (0, nullptr) != 0 || ::setgid (nobody) != 0 || ::setuid (nobody) != 0)
                return std::string ("cannot become nobody");

            return describe (work());
        } };

        return child.waitForResult();
    }

    //==============================================================================
    class InstallTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            if (lockedFolder != juce::File())
                makeWritableAgain (lockedFolder);

            if (mountPoint != juce::File())
                ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
        }

        /** An old bundle whose every file says "old", and one file that the new archive lacks. */
        void makeOldVst3Bundle (const juce::File& inFolder) const
        {
            const auto bundle = inFolder.getChildFile (vst3Bundle);
            writeFile (bundle.getChildFile ("Contents/Resources/moduleinfo.json"), "old");
            writeFile (bundle.getChildFile ("Contents/extra.txt"), "old extra");
        }

        /** Makes a folder refuse changes; root ignores permission bits, but not the immutable
            attribute. False when the file system offers neither. */
        bool makeUnwritable (const juce::File& f)
        {
            if (! (isRoot() ? setImmutable (f, true) : f.setReadOnly (true, false)))
                return false;

            lockedFolder = f;
            return true;
        }

        /** Undoes makeUnwritable(), also for a folder that has since been moved to `f`. */
        void makeWritableAgain (const juce::File& f)
        {
            if (isRoot())
                setImmutable (f, false);
            else
                f.setReadOnly (false, false);

            lockedFolder = juce::File();
        }

        static bool setImmutable (const juce::File& f, bool shouldBeImmutable)
        {
            const auto fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            auto worked = fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

            flags = shouldBeImmutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            worked = worked && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;

            if (fd >= 0)
                ::close (fd);

            return worked;
        }

        /** A tmpfs with the given options at `folder`; only root may mount. */
        bool mountSmallDisk (const juce::File& atFolder, const char* options)
        {
            if (! isRoot() || ! atFolder.createDirectory()
                 || ::mount ("tmpfs", atFolder.getFullPathName().toRawUTF8(), "tmpfs", 0, options) != 0)
                return false;

            mountPoint = atFolder;
            return true;
        }

        const TemporaryFolder temp { "qm_install_test" };
        const juce::File root = temp.folder;
        const juce::File folder = root.getChildFile ("home/.plugins");

    private:
        juce::File lockedFolder, mountPoint;
    };
}
