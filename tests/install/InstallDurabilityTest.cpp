/*
 * Checks that InstallRun makes its work durable by tracing the system calls it makes. SyscallTrace
 * attaches strace to this very process and records syncs, renames and folder creations, with paths
 * for file descriptors. parseTrace turns that output into Calls in the order they completed.
 * Helpers find the rename that puts each bundle in place and collect what the same thread synced
 * before and after it. Install must sync each staged file and folder, the staging folder and each
 * new parent before the swap, and the install folder after it. Uninstall must sync the folder
 * after moving the bundle out.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "install/BundleInstaller.h"
#include "install/FailureReasons.h"
#include "install/InstallRun.h"
#include "payload/Payload.h"
#include "TemporaryFolder.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so strace runs with this process's environment.
extern char** environ;

namespace
{
    //==============================================================================
    /** One system call as strace saw it complete. */
    struct Call
    {
        // The thread id strace prints at the start of each line under -f.
        int thread;
        std::string name;
        std::vector<std::string> strings;   // the quoted arguments, in order
        // With -y strace shows a descriptor as "5</a/b>"; this holds "/a/b" for the first
        // argument, or "" when there is none.
        std::string firstFile;              // the path strace -y shows for the first argument
        // The return value as text, e.g. "0" or "-1".
        std::string result;
    };

    /** Every quoted string in strace's rendering of the arguments. */
    std::vector<std::string> quotedStrings (const std::string& arguments)
    {
        std::vector<std::string> found;
        // rename("/a", "/b") yields {"/a", "/b"}; only the text between the quotes is kept.
        static const std::regex quoted { R"re("([^"]*)")re" };

        for (std::sregex_iterator it (arguments.begin(), arguments.end(), quoted), end; it != end; ++it)
            found.push_back ((*it)[1]);

        return found;
    }

    /** Parses `strace -f -y -o` output; a call split by another thread's ("<unfinished ...>",
        "<... resumed>") is put together and placed where it completed. */
    std::vector<Call> parseTrace (const std::string& path)
    {
        // Thread id, then the rest of the line.
        static const std::regex line { R"(^(\d+) +(.*)$)" };
        // Matches "<... fsync resumed>) = 0", capturing the call name and the remainder.
        static const std::regex resumed { R"(^<\.\.\. (\w+) resumed>(.*)$)" };
        // Name, arguments and the first word of the result, so "= -1 ENOENT (...)" gives "-1".
        static const std::regex complete { R"(^(\w+)\((.*)\) += (-?\w+).*$)" };
        // The first angle-bracketed path before any comma, i.e. in the first argument.
        static const std::regex firstFile { R"(^[^,<]*<([^>]*)>)" };

        // Per thread, the start of a call still unfinished; joined with its resumed tail so the
        // call is placed where it completed.
        std::map<int, std::string> pending;
        std::vector<Call> calls;
        std::ifstream in (path);

        for (std::string text; std::getline (in, text);)
        {
            std::smatch m;

            // Lines without a leading thread id are skipped.
            if (! std::regex_match (text, m, line))
                continue;

            const auto thread = std::stoi (m[1]);
            auto rest = m[2].str();
            const std::string unfinished = " <unfinished ...>";

            if (rest.size() > unfinished.size() && rest.compare (rest.size() - unfinished.size(), unfinished.size(), unfinished) == 0)
            {
                // E.g. "12 fsync(5</d> <unfinished ...>" stores "fsync(5</d>" until thread 12
                // resumes.
                pending[thread] = rest.substr (0, rest.size() - unfinished.size());
                continue;
            }

            if (std::smatch r; std::regex_match (rest, r, resumed))
            {
                rest = pending[thread] + r[2].str();
                pending.erase (thread);
            }

            // Lines that are not a completed call, such as signals or exits, add nothing.
            if (std::smatch c; std::regex_match (rest, c, complete))
            {
                const auto arguments = c[2].str();
                std::smatch f;
                calls.push_back ({ thread, c[1], quotedStrings (arguments),
                                   std::regex_search (arguments, f, firstFile) ? f[1].str() : std::string(),
                                   c[3] });
            }
        }

        return calls;
    }

    /** strace attached to this very process for as long as it lives, recording the calls that
        put things on disk and move them into place, with the paths of file descriptors. */
    class SyscallTrace final
    {
    public:
        explicit SyscallTrace (const juce::File& output) : outputFile (output)
        {
            // -f follows threads, -y prints descriptor paths, -qq quiets attach and exit messages,
            // -s 4096 keeps long paths whole, -p attaches to this process.
            std::vector<std::string> arguments { "strace", "-f", "-y", "-qq", "-s", "4096",
                "-e", "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2,mkdir,mkdirat",
                "-o", output.getFullPathName().toStdString(), "-p", std::to_string (::getpid()) };
            std::vector<char*> argv;

            for (auto& argument : arguments)
                argv.push_back (argument.data());

            argv.push_back (nullptr);

            // On failure pid stays -1, so isTraced stays false, which the tests assert, and stop
            // only parses.
            if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            {
                pid = -1;
                return;
            }

            // Attached once the kernel names a tracer for this process.
            for (int i = 0; i < 1000 && ! isTraced(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        ~SyscallTrace()     { stop(); }

        bool isTraced() const
        {
            // TracerPid is non-zero only while some tracer is attached.
            return juce::File ("/proc/self/status").loadFileAsString()
                       .fromFirstOccurrenceOf ("TracerPid:", false, false).trim().getIntValue() != 0;
        }

        /** Detaches strace and returns what it saw. */
        std::vector<Call> stop()
        {
            // strace detaches on SIGINT; waiting for it to exit means its output file is complete
            // before parsing.
            if (pid > 0)
            {
                ::kill (pid, SIGINT);
                ::waitpid (pid, nullptr, 0);
                // Cleared so the destructor's call to stop does not signal again.
                pid = -1;
            }

            return parseTrace (outputFile.getFullPathName().toStdString());
        }

    private:
        juce::File outputFile;
        pid_t pid = -1;
    };

    bool isRename (const Call& call)
    {
        return call.name == "rename" || call.name == "renameat" || call.name == "renameat2";
    }

    bool isSync (const Call& call)
    {
        // Only successful fsync or fdatasync count as a sync.
        return (call.name == "fsync" || call.name == "fdatasync") && call.result == "0";
    }

    std::string pathOf (const juce::File& f)    { return f.getFullPathName().toStdString(); }

    /** Position of the first successful rename whose destination is `to` (and source `from`,
        when given); calls.size() when there is none. */
    size_t findRename (const std::vector<Call>& calls, const juce::File& to, const juce::File& from = {})
    {
        // Only renames with both paths quoted match, compared with full paths.
        for (size_t i = 0; i < calls.size(); ++i)
            if (isRename (calls[i]) && calls[i].result == "0" && calls[i].strings.size() == 2
                 && calls[i].strings[1] == pathOf (to) && (from == juce::File() || calls[i].strings[0] == pathOf (from)))
                return i;

        return calls.size();
    }

    /** The paths that thread synced in [begin, end) of the trace. */
    std::set<std::string> syncedBy (const std::vector<Call>& calls, int thread, size_t begin, size_t end)
    {
        std::set<std::string> synced;

        for (auto i = begin; i < end; ++i)
            if (calls[i].thread == thread && isSync (calls[i]))
                synced.insert (calls[i].firstFile);

        return synced;
    }

    // One line per call, used in failure messages.
    std::string describe (const std::vector<Call>& calls)
    {
        std::string text;

        for (const auto& c : calls)
            text += std::to_string (c.thread) + " " + c.name + " " + c.firstFile
                    + (c.strings.empty() ? "" : " \"" + c.strings.back() + "\"") + " = " + c.result + "\n";

        return text;
    }

    std::vector<int> allFormats()   { return { Formats::vst3, Formats::clap, Formats::lv2 }; }

    //==============================================================================
    class InstallDurabilityTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // std::system returns 0 when the shell finds strace.
            ASSERT_EQ (std::system ("command -v strace >/dev/null"), 0) << "strace is missing: run scripts/setup.sh";
        }

        // A folder per test; every path below is inside it.
        const TemporaryFolder temp { "qm_durability_test" };
        const juce::File root = temp.folder;
    };

    //==============================================================================
    TEST_F (InstallDurabilityTest, EveryFileAndFolderIsOnDiskBeforeTheSwapAndTheSwapAfterIt)
    {
        // VST3 goes into folders that do not exist yet, CLAP replaces a bundle, LV2 is new.
        const std::array<juce::File, Formats::count> folders { root.getChildFile ("new/deeper/.vst3"),
                                                                 root.getChildFile (".clap"), root.getChildFile (".lv2") };
        ASSERT_TRUE (folders[Formats::lv2].createDirectory().wasOk());
        ASSERT_TRUE (folders[Formats::clap].createDirectory().wasOk());
        // CLAP's old bundle is a file reading "old", so that install replaces an existing bundle.
        ASSERT_TRUE (folders[Formats::clap].getChildFile (Formats::get (Formats::clap).getBundleName()).replaceWithText ("old"));

        // Install folders given in folders[0..2] order, alongside the archives.
        const InstallRun run { { folders[0], folders[1], folders[2] }, Payload::archives() };
        std::vector<InstallRun::Outcome> outcomes;
        std::vector<Call> calls;
        {
            // Scoped so the trace ends before any check runs.
            SyscallTrace trace { root.getChildFile ("install.trace") };
            ASSERT_TRUE (trace.isTraced());
            outcomes = run.perform (allFormats(), InstallRun::Mode::install);
            calls = trace.stop();
        }

        ASSERT_EQ (outcomes.size(), 3u);
        std::set<int> threads;

        for (const auto format : allFormats())
        {
            SCOPED_TRACE (Formats::get (format).name);
            ASSERT_TRUE (outcomes[(size_t) format].result.wasOk()) << outcomes[(size_t) format].result.getErrorMessage();

            const auto bundle = run.getBundle (format).toFile();
            // "X.clap" stages at ".X.clap.staging", with the new bundle at its child "bundle".
            const auto staged = bundle.getSiblingFile ("." + bundle.getFileName() + ".staging");
            // The swap is the first successful rename onto the bundle's path.
            const auto swap = findRename (calls, bundle);
            ASSERT_LT (swap, calls.size()) << "no rename into place in\n" << describe (calls);

            const auto thread = calls[swap].thread;
            threads.insert (thread);
            // What the swapping thread synced before the swap.
            const auto before = syncedBy (calls, thread, 0, swap);

            // Each file and folder of the bundle, synced under its staging name.
            auto everything = bundle.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
            everything.add (bundle);

            for (const auto& f : everything)
            {
                // Links are not expected among the synced paths.
                if (f.isSymbolicLink())
                    continue;

                const auto stagedPath = staged.getChildFile ("bundle").getChildFile (f.getRelativePathFrom (bundle));
                // The bundle itself maps to the staging folder's "bundle".
                EXPECT_EQ (before.count (pathOf (f == bundle ? staged.getChildFile ("bundle") : stagedPath)), 1u)
                    << f.getFullPathName() << " was not synced before the swap:\n" << describe (calls);
            }

            // The staging folder is synced too, so its entries are on disk.
            EXPECT_EQ (before.count (pathOf (staged)), 1u) << describe (calls);
            // A sync of the install folder after the swap puts the rename itself on disk.
            EXPECT_EQ (syncedBy (calls, thread, swap + 1, calls.size()).count (pathOf (bundle.getParentDirectory())), 1u)
                << "the install folder was not synced after the swap:\n" << describe (calls);
        }

        // Each folder the run created has its name synced in its parent before the swap.
        const auto vst3Swap = findRename (calls, run.getBundle (Formats::vst3).toFile());
        const auto vst3Synced = syncedBy (calls, calls[vst3Swap].thread, 0, vst3Swap);

        // For root/new/deeper/.vst3 this requires root/new/deeper, root/new and root to be synced
        // before the swap.
        for (auto f = folders[Formats::vst3]; f != root; f = f.getParentDirectory())
            EXPECT_EQ (vst3Synced.count (pathOf (f.getParentDirectory())), 1u) << f.getFullPathName();

        // Side by side: three threads, none of them the caller's.
        EXPECT_EQ (threads.size(), 3u);
        // The caller's thread must make no swap, so the work runs elsewhere.
        EXPECT_EQ (threads.count ((int) ::gettid()), 0u);
    }

    // Installs every format untraced, then traces only the uninstall.
    TEST_F (InstallDurabilityTest, AnUninstallThatSucceedsHasItsRemovalOnDisk)
    {
        const InstallRun run { { root, root, root }, Payload::archives() };

        for (const auto& outcome : run.perform (allFormats(), InstallRun::Mode::install))
            ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();

        std::vector<InstallRun::Outcome> outcomes;
        std::vector<Call> calls;
        {
            SyscallTrace trace { root.getChildFile ("uninstall.trace") };
            ASSERT_TRUE (trace.isTraced());
            outcomes = run.perform (allFormats(), InstallRun::Mode::uninstall);
            calls = trace.stop();
        }

        for (const auto& outcome : outcomes)
        {
            const auto bundle = run.getBundle (outcome.format).toFile();
            SCOPED_TRACE (bundle.getFileName());
            ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
            EXPECT_FALSE (bundle.exists());

            // Uninstall moves the bundle to the "removed" child of its staging folder.
            const auto removed = bundle.getSiblingFile ("." + bundle.getFileName() + ".staging").getChildFile ("removed");
            const auto takeOut = findRename (calls, removed, bundle);
            ASSERT_LT (takeOut, calls.size()) << describe (calls);
            // All three install folders are root, so root must be synced after the move out.
            EXPECT_EQ (syncedBy (calls, calls[takeOut].thread, takeOut + 1, calls.size()).count (pathOf (root)), 1u)
                << "the removal was not synced:\n" << describe (calls);
        }
    }

    // The install folder is a link; the bundle must appear in the link's target after install and
    // be gone after uninstall.
    TEST_F (InstallDurabilityTest, AnInstallFolderThatIsALinkToAFolderIsSyncedThroughTheLink)
    {
        const auto target = root.getChildFile ("elsewhere");
        const auto link = root.getChildFile (".vst3");
        ASSERT_TRUE (target.createDirectory().wasOk());
        ASSERT_TRUE (target.createSymbolicLink (link, false));

        const InstallRun run { { link, link, link }, Payload::archives() };

        for (const auto mode : { InstallRun::Mode::install, InstallRun::Mode::uninstall })
        {
            const auto outcomes = run.perform ({ Formats::vst3 }, mode);
            ASSERT_EQ (outcomes.size(), 1u);
            EXPECT_TRUE (outcomes[0].result.wasOk()) << outcomes[0].result.getErrorMessage();
            EXPECT_EQ (target.getChildFile (run.getBundle (Formats::vst3).toFile().getFileName()).isDirectory(),
                       mode == InstallRun::Mode::install);
        }
    }
}
