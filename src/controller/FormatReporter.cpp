/*
 * Builds one format's report by reading the disk: whether anything is at the bundle's name and its
 * status, a set-aside bundle from the staging area, problems with the folders hosts search and
 * with Flatpak sandboxes and, when asked, problems with the binaries inside and outside those
 * sandboxes. Both binary checks are costly, so each format keeps one cache per check. The key is
 * the stat stamps of the bundle's binaries; the sandbox key also holds each host's runtime files.
 * A check runs again only when its key differs. `make` holds the mutex throughout, because the
 * checks it calls write those caches.
 */
#include "controller/FormatReporter.h"

#include "ProductInfo.h"
#include "install/PosixFiles.h"
#include "install/SandboxLoadCheck.h"
#include "install/StagingArea.h"

#include <sys/stat.h>

namespace
{
    std::int64_t nanoseconds (const timespec& time)
    {
        // The cast comes before the multiply so the product is taken in 64 bits; tv_sec 2 and
        // tv_nsec 5 give 2000000005.
        return (std::int64_t) time.tv_sec * 1000000000 + time.tv_nsec;
    }
}

bool FormatReporter::BinaryStamp::operator== (const BinaryStamp& other) const
{
    // The path is compared as well, so a different file with equal numbers still changes the key;
    // any one field differing makes the cached check run again.
    return path == other.path && device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

FormatReport FormatReporter::unread (int format, const FilePath& installFolder)
{
    FormatReport report;
    report.format = format;
    report.installFolder = installFolder;
    // Only the path is derived here; nothing on disk is read, so `isRead` stays false.
    report.bundle = Formats::get (format).getBundleIn (installFolder);
    return report;
}

InstallStatus FormatReporter::readStatus (int format, const FilePath& bundle)
{
    return InstallStatus::read (bundle, Formats::get (format).bundleNamesVersion, ProductInfo::productVersion);
}

FormatReport FormatReporter::make (const Inputs& inputs, int format, bool checkBinaries)
{
    // One report at a time: the caches reached through checkBinaries and checkSandboxLoading are
    // plain members.
    const std::lock_guard<std::mutex> guard { lock };
    const auto& folder = inputs.folders[(size_t) format];
    auto report = unread (format, folder);
    const StagingArea staging { folder, Formats::get (format).getBundleName() };

    report.isRead = true;
    report.exists = PosixFiles::exists (report.bundle);
    report.status = readStatus (format, report.bundle);

    // A set-aside bundle is reported only while nothing is at the bundle's name; when a bundle
    // exists, a leftover set-aside one is not shown.
    if (! report.exists && PosixFiles::exists (staging.getSetAsideBundle()))
    {
        report.setAsideBundle = staging.getSetAsideBundle();
        report.setAsideStatus = readStatus (format, *report.setAsideBundle);
    }

    const HostSearchPaths searchPaths { inputs.home, inputs.variables };

    for (const auto& problem : HostVisibility::check (searchPaths, format, folder))
    {
        // Only another copy's status is read, for its version; every other problem gets an empty
        // version.
        const auto copyVersion = problem.kind == HostVisibility::Problem::Kind::otherCopy
                                     ? readStatus (format, problem.path).getInstalledVersion() : juce::String();
        report.warnings.push_back (FormatReport::Warning::fromVisibility (problem, searchPaths, copyVersion));
    }

    // Hosts installed with Flatpak: what their sandboxes see and search, read on every pass
    // (a few small files), and what they load, with the binaries.
    const FlatpakInstallations flatpak { inputs.flatpak };
    // The hosts are found once and shared by the visibility check and the load check, so both
    // judge the same hosts.
    const auto hosts = SandboxVisibility::findHosts (flatpak);

    for (const auto& problem : SandboxVisibility::check (hosts, inputs.home, format, folder))
        report.warnings.push_back (FormatReport::Warning::fromSandbox (problem));

    if (checkBinaries)
    {
        // `this->` is needed because the bool parameter `checkBinaries` hides the member function
        // of that name.
        for (const auto& problem : this->checkBinaries (format, report.bundle))
            report.warnings.push_back (FormatReport::Warning::fromBinary (format, problem));

        for (const auto& problem : checkSandboxLoading (format, report.bundle, flatpak, hosts))
            report.warnings.push_back (FormatReport::Warning::fromSandbox (problem));

        // Set even when no problem was found: the quick pass in the controller uses it to tell a
        // full report from a quick one.
        report.binariesChecked = true;
    }

    return report;
}

std::vector<FormatReporter::BinaryStamp> FormatReporter::stampBinaries (int format, const FilePath& bundle)
{
    std::vector<BinaryStamp> stamps;

    for (const auto& binary : BinaryCheck::findBinaries (format, bundle.toFile()))
    {
        struct stat info {};
        const auto path = binary.getFullPathName().toStdString();

        // A binary that cannot be stat'ed still gets a stamp, with size -1 and zeros, so its later
        // appearance changes the key.
        if (::stat (path.c_str(), &info) == 0)
            stamps.push_back ({ path, info.st_dev, info.st_ino, info.st_size, nanoseconds (info.st_mtim), nanoseconds (info.st_ctim) });
        else
            stamps.push_back ({ path, 0, 0, -1, 0, 0 });
    }

    return stamps;
}

const std::vector<BinaryCheck::Problem>& FormatReporter::checkBinaries (int format, const FilePath& bundle)
{
    auto& cache = binaryCaches[(size_t) format];
    // The key is stamped on every call. An empty cache key never equals it, so the first call
    // always checks.
    auto key = stampBinaries (format, bundle);

    if (cache.key != key)
    {
        // Bounded in time as well as in counts: a report that waits on a crafted chain of
        // libraries holds up every report after it.
        auto system = BinaryCheck::System::current();
        system.timeBudgetMs = binaryBudgetMs;
        cache.problems = BinaryCheck (std::move (system)).checkBundle (format, bundle.toFile());
        // The key is stored only after the check has finished.
        cache.key = std::move (key);
    }

    // The reference points into the cache; it stays valid until the next check of the same format,
    // which the lock keeps from happening during `make`.
    return cache.problems;
}

const std::vector<HostVisibility::Problem>& FormatReporter::checkSandboxLoading (int format, const FilePath& bundle,
                                                                                const FlatpakInstallations& flatpak,
                                                                                const std::vector<SandboxVisibility::Sandbox>& hosts)
{
    auto& cache = sandboxLoadCaches[(size_t) format];
    std::vector<std::string> runtimes;

    for (const auto& host : hosts)
        runtimes.push_back (host.appId + "\n" + flatpak.findRuntimeFiles (host.runtime, host.installation).toRawString().toStdString());

    auto key = std::make_pair (stampBinaries (format, bundle), std::move (runtimes));

    if (cache.key != key)
    {
        auto system = BinaryCheck::System::current();
        system.timeBudgetMs = binaryBudgetMs;
        // With no hosts, no check runs and the result is empty, but the key is still stored.
        cache.problems = hosts.empty() ? std::vector<HostVisibility::Problem>()
                                       : SandboxLoadCheck (std::move (system)).check (hosts, flatpak, format, bundle);
        cache.key = std::move (key);
    }

    return cache.problems;
}
