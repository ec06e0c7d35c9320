// Install benchmark: installs all three formats from the embedded payload with the install
// engine, which syncs everything before it reports success, against `unzip` extracting the
// three bundles from per-format zip archives into an empty folder (which syncs nothing), against
// `unzip` followed by `sync` of the files it wrote, and against the floor of a durable install:
// `cp -r` of the three unpacked bundles side by side, then `sync` of every file and folder
// copied; then times uninstalling them again. Each install runs in a fresh process, as the
// installer runs one per start. First, one install run measures memory: the peak
// resident set, and the peak of anonymous (heap) memory sampled every millisecond, which would
// show a copy of the payload or a decoder's window; the embedded payload itself is file-backed
// pages of the executable.
//
//   qm_bench_install <work-folder> <bundle-folder> <zip-folder> <runs>
//   qm_bench_install --engine <work-folder> <runs>
//
// Prints "key value" lines for scripts/bench.sh: medians, and the least and most of each.
// With --engine only the engine's install runs and their memory are measured, each install in
// a fresh process: each run's CPU and wall time on a line of its own, for comparing builds of
// the engine run alternately, and for a profiler.

#include "install/InstallRun.h"
#include "payload/Payload.h"
#include "Median.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    using Clock = std::chrono::steady_clock;

    /** A format's zip archive in the zip folder: "vst3.zip" and so on. */
    juce::String archiveFileName (const Format& format)
    {
        return juce::String (format.extension).substring (1) + ".zip";
    }

    /** Starts a program without waiting for it. */
    pid_t start (std::vector<std::string> arguments);
    void waitFor (pid_t pid, const std::string& what);

    std::vector<int> allFormats()
    {
        std::vector<int> formats;
        for (const auto& format : Formats::all())
            formats.push_back (format.index);
        return formats;
    }

    /** User plus system time, in ms, of this process (all its threads) or of its waited-for
        children: on a machine shared with others' builds, the work done, whatever the wait. */
    double cpuMilliseconds (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
        return ms (usage.ru_utime) + ms (usage.ru_stime);
    }

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    [[noreturn]] void fail (const juce::String& message)
    {
        std::fprintf (stderr, "qm_bench_install: %s\n", message.toRawUTF8());
        std::exit (1);
    }

    //==============================================================================
    // Memory, from /proc/self/status, in kB.
    long statusField (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        const std::string key = std::string (field) + ":";

        for (std::string line; std::getline (status, line);)
            if (line.rfind (key, 0) == 0)
                return std::atol (line.c_str() + key.size());

        return -1;
    }

    class AnonymousMemoryPeak final
    {
    public:
        AnonymousMemoryPeak() : sampler ([this] { sample(); }) {}

        ~AnonymousMemoryPeak()
        {
            running = false;
            sampler.join();
        }

        long kilobytes() const { return peak.load(); }

    private:
        void sample()
        {
            while (running)
            {
                peak = std::max (peak.load(), statusField ("RssAnon"));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        std::atomic<bool> running { true };
        std::atomic<long> peak { 0 };
        std::thread sampler;
    };

    //==============================================================================
    InstallRun makeRun (const juce::File& folder)
    {
        return InstallRun { { folder, folder, folder }, Payload::archives() };
    }

    void installAll (const juce::File& folder)
    {
        for (const auto& outcome : makeRun (folder).perform (allFormats(), InstallRun::Mode::install))
            if (outcome.result.failed())
                fail ("install of " + juce::String (Formats::get (outcome.format).name) + " failed: "
                      + outcome.result.getErrorMessage());
    }

    /** installAll() in a process of its own, as the installer runs one install per start: what
        a run allocates, faults in and zeroes is paid by every run, never reused from the run
        before. Returns the wall and the processor time (user + system), in ms. */
    std::pair<double, double> installAllInFreshProcess (const juce::File& folder)
    {
        std::fflush (stdout);   // or the child prints it again
        const auto start = Clock::now();
        const auto cpuStart = cpuMilliseconds (RUSAGE_CHILDREN);
        const auto child = fork();

        if (child == 0)
        {
            installAll (folder);
            _exit (0);
        }

        waitFor (child, "install");
        const auto wall = millisecondsSince (start);
        return { wall, cpuMilliseconds (RUSAGE_CHILDREN) - cpuStart };
    }

    void uninstallAll (const juce::File& folder)
    {
        const auto run = makeRun (folder);

        for (const auto& outcome : run.perform (allFormats(), InstallRun::Mode::uninstall))
            if (outcome.result.failed() || run.getBundle (outcome.format).toFile().exists())
                fail ("uninstall of " + juce::String (Formats::get (outcome.format).name) + " failed: "
                      + outcome.result.getErrorMessage());
    }

    pid_t start (std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        pid_t pid = 0;
        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            fail ("`" + juce::String (arguments[0]) + "` did not start");

        return pid;
    }

    void waitFor (pid_t pid, const std::string& what)
    {
        int status = 0;
        if (waitpid (pid, &status, 0) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            fail ("`" + juce::String (what) + "` failed");
    }

    void run (std::vector<std::string> arguments)
    {
        const auto what = arguments[0];
        waitFor (start (std::move (arguments)), what);
    }

    // The three bundles copied side by side, as the engine installs them.
    void copyAll (const juce::File& bundles, const juce::File& folder)
    {
        std::vector<pid_t> copies;

        for (const auto& format : Formats::all())
            copies.push_back (start ({ "cp", "-r", bundles.getChildFile (format.getBundleName()).getFullPathName().toStdString(),
                                       folder.getFullPathName().toStdString() }));

        for (const auto pid : copies)
            waitFor (pid, "cp");
    }

    void unzipAll (const juce::File& archives, const juce::File& folder)
    {
        for (const auto& format : Formats::all())
            run ({ "unzip", "-q", archives.getChildFile (archiveFileName (format)).getFullPathName().toStdString(),
                   "-d", folder.getFullPathName().toStdString() });
    }

    // What unzip leaves to the user to make durable: fsync of every file and folder it wrote
    // (sync(1) given files), not syncfs, which would also wait for other programs' writes.
    void syncAll (const juce::File& folder)
    {
        run ({ "sh", "-c", "find \"$1\" -print0 | xargs -0 sync", "sh", folder.getFullPathName().toStdString() });
    }

    // Writing back the previous run's 200 MB must not land in the next run's timing.
    void settle()
    {
        sync();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    //==============================================================================
    void measureMemory (const juce::File& work)
    {
        const long baseRss = statusField ("VmRSS");
        const long baseAnon = statusField ("RssAnon");
        long anonPeak = 0;

        {
            AnonymousMemoryPeak peak;
            installAll (work.getChildFile ("memory"));
            anonPeak = std::max (peak.kilobytes(), statusField ("RssAnon"));
        }

        // One pack holds every format.
        const auto payloadBytes = (long) Payload::archives()[0].size;

        std::printf ("base_rss_kb %ld\npeak_rss_kb %ld\nbase_anon_kb %ld\npeak_anon_kb %ld\n"
                     "payload_kb %ld\n",
                     baseRss, statusField ("VmHWM"), baseAnon, anonPeak, payloadBytes / 1024);

        work.getChildFile ("memory").deleteRecursively();
        settle();
    }

    void checkInputs (const juce::File& bundles, const juce::File& archives)
    {
        for (const auto& format : Formats::all())
        {
            if (! archives.getChildFile (archiveFileName (format)).existsAsFile())
                fail (archives.getChildFile (archiveFileName (format)).getFullPathName() + " is missing");

            if (! bundles.getChildFile (format.getBundleName()).exists())
                fail (bundles.getChildFile (format.getBundleName()).getFullPathName() + " is missing");
        }
    }

    /** Engine installs only, each in a fresh process. Prints each run's figures, then their
        medians. */
    int measureEngine (const juce::File& work, int runs)
    {
        work.deleteRecursively();
        work.createDirectory();
        measureMemory (work);
        const auto folder = work.getChildFile ("engine");
        std::vector<double> wall, cpu;

        for (int i = 0; i <= runs; ++i)
        {
            const auto [runWall, runCpu] = installAllInFreshProcess (folder);
            settle();
            uninstallAll (folder);
            settle();

            // Run 0 brings the payload's pages in from the disk and is not counted.
            if (i == 0)
                continue;

            wall.push_back (runWall);
            cpu.push_back (runCpu);
            std::printf ("run %d install_ms %.1f install_cpu_ms %.1f\n", i, runWall, runCpu);
        }

        std::printf ("install_ms %.1f\ninstall_cpu_ms %.1f\n", median (wall), median (cpu));
        work.deleteRecursively();
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc == 4 && std::string (argv[1]) == "--engine")
        return measureEngine (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), std::max (1, std::atoi (argv[3])));

    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <work-folder> <bundle-folder> <zip-folder> <runs>\n", argv[0]);
        return 2;
    }

    const juce::File work (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File bundles (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File archives (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const int runs = std::max (1, std::atoi (argv[4]));

    checkInputs (bundles, archives);
    work.deleteRecursively();
    work.createDirectory();

    measureMemory (work);

    std::map<std::string, std::vector<double>> ms;
    const auto ours = work.getChildFile ("engine");
    const auto theirs = work.getChildFile ("unzip");
    const auto copied = work.getChildFile ("copy");

    // Run 0 warms the caches and is not counted; the order turns between runs, so that load
    // from other programs falls on every side alike.
    for (int i = 0; i <= runs; ++i)
    {
        for (int turn = 0; turn < 3; ++turn)
        {
            std::map<std::string, double> times;

            if ((turn + i) % 3 == 2)
            {
                copied.createDirectory();
                const auto start = Clock::now();
                const auto cpuStart = cpuMilliseconds (RUSAGE_CHILDREN);
                copyAll (bundles, copied);
                syncAll (copied);
                times["copy_sync"] = millisecondsSince (start);
                times["copy_sync_cpu"] = cpuMilliseconds (RUSAGE_CHILDREN) - cpuStart;
                settle();
                run ({ "rm", "-rf", copied.getFullPathName().toStdString() });
            }
            else if ((turn + i) % 3 == 0)
            {
                std::tie (times["install"], times["install_cpu"]) = installAllInFreshProcess (ours);
                settle();

                const auto start = Clock::now();
                uninstallAll (ours);
                times["uninstall"] = millisecondsSince (start);
            }
            else
            {
                theirs.createDirectory();
                auto start = Clock::now();
                const auto cpuStart = cpuMilliseconds (RUSAGE_CHILDREN);
                unzipAll (archives, theirs);
                times["unzip"] = millisecondsSince (start);
                times["unzip_cpu"] = cpuMilliseconds (RUSAGE_CHILDREN) - cpuStart;
                syncAll (theirs);
                times["unzip_sync"] = millisecondsSince (start);
                settle();

                start = Clock::now();
                run ({ "rm", "-rf", theirs.getFullPathName().toStdString() });
                times["rm"] = millisecondsSince (start);
                start = Clock::now();
                run ({ "sync", work.getFullPathName().toStdString() });   // fsync of the folder, as uninstall does
                times["rm_sync"] = times["rm"] + millisecondsSince (start);
            }

            if (i > 0)
                for (const auto& [key, value] : times)
                    ms[key].push_back (value);

            settle();
        }
    }

    std::printf ("runs %d\n", runs);

    for (const auto& [key, values] : ms)
        std::printf ("%s_ms %.1f\n%s_min_ms %.1f\n%s_max_ms %.1f\n", key.c_str(), median (values),
                     key.c_str(), *std::min_element (values.begin(), values.end()),
                     key.c_str(), *std::max_element (values.begin(), values.end()));

    work.deleteRecursively();
    return 0;
}
