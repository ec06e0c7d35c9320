#include "install/InstallRun.h"

#include "install/FailureReasons.h"
#include "install/InstallPlan.h"

#include <algorithm>
#include <system_error>
#include <thread>

InstallRun::InstallRun (std::array<FilePath, Formats::count> folders, Archives archivesToInstall)
    : installFolders (std::move (folders)),
      archives (archivesToInstall)
{
}

std::vector<InstallRun::Outcome> InstallRun::perform (const std::vector<int>& formats, Mode mode, RunProgress* progress) const
{
    // Reckoned here, on the run's thread, as the run starts: it reads the archives and looks
    // for the install folders.
    if (progress != nullptr && mode == Mode::install)
    {
        const auto work = countWork (formats);
        progress->bytesPlanned = work.bytes;
        progress->syncsPlanned = work.syncs;
    }

    // Each format on a thread of its own: inflating one keeps a core busy while another waits
    // for the disk. A format asked twice stays on one thread, in order, since both would work
    // on the same bundle.
    std::vector<int> distinct;

    for (const auto format : formats)
        if (std::find (distinct.begin(), distinct.end(), format) == distinct.end())
            distinct.push_back (format);

    // Each thread writes only its own format's outcomes; they are put in the order asked once
    // every thread is joined.
    std::vector<std::vector<Outcome>> outcomesOf (distinct.size());

    const auto performFormat = [this, mode, progress, &formats, &distinct, &outcomesOf] (size_t slot)
    {
        for (const auto format : formats)
            if (format == distinct[slot])
                outcomesOf[slot].push_back (performOne (format, mode, progress));
    };

    std::vector<std::thread> workers;

    for (size_t slot = 0; slot < distinct.size(); ++slot)
    {
        try
        {
            workers.emplace_back (performFormat, slot);
        }
        catch (const std::system_error&)
        {
            performFormat (slot);   // no thread to be had: this one does the work
        }
    }

    for (auto& worker : workers)
        worker.join();

    std::vector<Outcome> outcomes;
    std::vector<size_t> taken (distinct.size(), 0);

    for (const auto format : formats)
    {
        const auto slot = (size_t) (std::find (distinct.begin(), distinct.end(), format) - distinct.begin());
        outcomes.push_back (std::move (outcomesOf[slot][taken[slot]++]));
    }

    return outcomes;
}

RunProgress::Work InstallRun::countWork (const std::vector<int>& formats) const
{
    RunProgress::Work total;

    // A format asked twice is installed twice, as perform() does.
    for (const auto format : formats)
    {
        const auto& archive = archives[(size_t) format];
        const auto work = makeInstaller (format).countWork ({ archive.data, archive.size, Formats::get (format).getBundleName() });
        total.bytes += work.bytes;
        total.syncs += work.syncs;
    }

    return total;
}

InstallRun::Outcome InstallRun::performOne (int format, Mode mode, RunProgress* progress) const
{
    auto installer = makeInstaller (format);
    installer.reportProgressTo (progress);
    const auto& archive = archives[(size_t) format];
    Outcome outcome { format, juce::Result::ok() };
    outcome.result = mode == Mode::uninstall ? installer.uninstall (&outcome.removedBundle)
                                             : installer.install (archive.data, archive.size, &outcome.foundInPlace);

    // The user is told what failed; a failure without words would read as nothing at all.
    if (outcome.result.failed() && outcome.result.getErrorMessage().isEmpty())
        outcome.result = juce::Result::fail (FailureReasons::unknown());

    return outcome;
}

void InstallRun::cleanUpInterruptedRuns() const
{
    for (const auto& format : Formats::all())
        makeInstaller (format.index).cleanUpInterruptedRun();
}

BundleInstaller InstallRun::makeInstaller (int format) const
{
    return { installFolders[(size_t) format], Formats::get (format).getBundleName() };
}

FilePath InstallRun::getBundle (int format) const
{
    return makeInstaller (format).getBundle();
}
