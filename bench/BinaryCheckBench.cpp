// What the binary check adds to a status: the work of `--status` on the installed bundles
// under a home folder (each format's state, the folders hosts search and the other copies),
// timed without and with the check of the binaries, alternating, over many runs. With the
// stand-in bundles of real-product size (bench/make_standins.sh) the binaries are tens of MB;
// the check reads only their headers and tables, and the libraries they need.
//
//   qm_bench_binary_check <home-with-.vst3-.clap-.lv2> <runs>
//
// Prints a table: median, least and most in milliseconds; the first run of each, with the
// loader's cache and the libraries perhaps not yet in the page cache, is shown on its own.

#include "install/BinaryCheck.h"
#include "install/HostVisibility.h"
#include "install/InstallStatus.h"
#include "Median.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
    using Clock = std::chrono::steady_clock;

    /** One status's work; returns the number of warnings so that none of it is optimised away. */
    size_t status (const juce::File& home, bool checkBinaries)
    {
        std::array<FilePath, Formats::count> folders;
        size_t warnings = 0;

        for (const auto& format : Formats::all())
        {
            folders[(size_t) format.index] = format.getDefaultFolder (home);
            const auto bundle = folders[(size_t) format.index].getChild (format.getBundleName().toStdString());
            warnings += (size_t) InstallStatus::read (bundle, format.bundleNamesVersion, "1.0.0").getInstalledVersion().length();
        }

        warnings += HostVisibility::check (HostSearchPaths { home, {} }, folders).size();

        if (checkBinaries)
        {
            const BinaryCheck check { BinaryCheck::System::current() };

            for (const auto& format : Formats::all())
                warnings += check.checkBundle (format.index, folders[(size_t) format.index].toFile().getChildFile (format.getBundleName())).size();
        }

        return warnings;
    }

    double timeOne (const juce::File& home, bool checkBinaries, size_t& sink)
    {
        const auto start = Clock::now();
        sink += status (home, checkBinaries);
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: qm_bench_binary_check <home> <runs>\n");
        return 2;
    }

    const juce::File home (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto runs = std::max (1, std::atoi (argv[2]));
    size_t sink = 0;
    const auto firstWith = timeOne (home, true, sink);
    const auto firstWithout = timeOne (home, false, sink);
    std::vector<double> with, without;

    for (int i = 0; i < runs; ++i)
    {
        without.push_back (timeOne (home, false, sink));
        with.push_back (timeOne (home, true, sink));
    }

    const auto row = [] (const char* what, std::vector<double> times, double first)
    {
        std::printf ("| %-38s | %8.2f | %8.2f | %8.2f | %8.2f |\n", what, median (times),
                     *std::min_element (times.begin(), times.end()), *std::max_element (times.begin(), times.end()), first);
    };

    std::printf ("| %-38s | %8s | %8s | %8s | %8s |\n", "status work (ms)", "median", "least", "most", "first");
    std::printf ("|---|---|---|---|---|\n");
    row ("without the binary check", without, firstWithout);
    row ("with the binary check", with, firstWith);
    std::printf ("\nadded by the check: %.2f ms (median); warnings seen: %zu\n", median (with) - median (without), sink);
    return 0;
}
