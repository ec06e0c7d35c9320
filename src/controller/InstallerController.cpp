#include "controller/InstallerController.h"

#include "ProductInfo.h"
#include "install/FailureReasons.h"
#include "install/PosixFiles.h"
#include "install/SandboxLoadCheck.h"
#include "install/SandboxVisibility.h"
#include "install/StagingArea.h"
#include "payload/Payload.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <sys/stat.h>

namespace
{
    std::int64_t nanoseconds (const timespec& time)
    {
        return (std::int64_t) time.tv_sec * 1000000000 + time.tv_nsec;
    }
}

bool InstallerController::BinaryStamp::operator== (const BinaryStamp& other) const
{
    return path == other.path && device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

HostSearchPaths::Variables InstallerController::variablesOfProcess()
{
    HostSearchPaths::Variables variables;

    for (const auto* name : { "CLAP_PATH", "LV2_PATH" })
        if (const auto* value = std::getenv (name))
            variables[name] = value;

    return variables;
}

InstallerController::Folders InstallerController::systemFolders()
{
    Folders folders;

    for (const auto& format : Formats::all())
        folders[(size_t) format.index] = FilePath (format.systemFolder);

    return folders;
}

SettingsFile::Resolution InstallerController::resolveFolders (const Environment& environment)
{
    if (environment.everyAccountFolders.has_value())
        return { *environment.everyAccountFolders, {}, {}, false };

    return SettingsFile { environment.settingsFile }.resolve (SettingsFile::defaultFoldersIn (environment.home));
}

InstallerController::InstallerController (Environment environmentToUse)
    : environment (std::move (environmentToUse)),
      resolution (resolveFolders (environment)),
      run (makeRun())
{
    bundlesChanged();
}

InstallerController::~InstallerController()
{
    if (worker.joinable())
        worker.join();
}

void InstallerController::prepareForWindow()
{
    auto folders = SettingsFile::defaultFoldersIn (environment.home);
    getSettingsFile().loadOrCreate (folders);

    // Only what the file gives is taken over; the resolution's notes stay as they were read.
    resolution.folders = folders;
    run = makeRun();
    run->cleanUpInterruptedRuns();
    bundlesChanged();
}

std::unique_ptr<InstallRun> InstallerController::makeRun() const
{
    return std::make_unique<InstallRun> (resolution.folders, Payload::archives());
}

void InstallerController::bundlesChanged()
{
    for (const auto& format : Formats::all())
    {
        states[(size_t) format.index].bundle = run->getBundle (format.index);
        refresh (format.index);
    }
}

void InstallerController::setInstallFolder (int format, const juce::String& path)
{
    const FilePath folder { path.toStdString() };

    if (isRunning() || ! juce::isPositiveAndBelow (format, Formats::count) || ! folder.isAbsolute())
        return;

    resolution.folders[(size_t) format] = folder;
    run = makeRun();
    bundlesChanged();
}

const InstallerController::FormatState& InstallerController::getState (int format) const
{
    return states[(size_t) format];
}

InstallStatus InstallerController::readStatus (int format, const FilePath& bundle)
{
    return InstallStatus::read (bundle, Formats::get (format).bundleNamesVersion, ProductInfo::productVersion);
}

const InstallerController::FormatState& InstallerController::refresh (int format)
{
    auto& state = states[(size_t) format];
    const StagingArea staging { resolution.folders[(size_t) format], Formats::get (format).getBundleName() };

    state.exists = PosixFiles::exists (staging.getBundle());
    state.status = readStatus (format, state.bundle);
    state.setAsideBundle.reset();

    if (! state.exists && PosixFiles::exists (staging.getSetAsideBundle()))
        state.setAsideBundle = staging.getSetAsideBundle();

    // This format's folders only: the other formats' are searched when they are refreshed.
    const HostSearchPaths searchPaths { environment.home, environment.variables };
    state.folderProblems = HostVisibility::check (searchPaths, format, resolution.folders[(size_t) format]);

    // Hosts installed with Flatpak: what their sandboxes see, search and load.
    const FlatpakInstallations flatpak { environment.flatpak.value_or (FlatpakInstallations::Places::ofProcess (environment.home)) };
    const auto hosts = SandboxVisibility::findHosts (flatpak);

    for (auto& problem : SandboxVisibility::check (hosts, environment.home, format, resolution.folders[(size_t) format]))
        state.folderProblems.push_back (std::move (problem));

    for (const auto& problem : checkSandboxLoading (format, flatpak, hosts))
        state.folderProblems.push_back (problem);

    return state;
}

const std::vector<HostVisibility::Problem>& InstallerController::checkSandboxLoading (int format, const FlatpakInstallations& flatpak,
                                                                                     const std::vector<SandboxVisibility::Sandbox>& hosts)
{
    auto& cache = sandboxLoadCaches[(size_t) format];
    const auto& bundle = states[(size_t) format].bundle;
    std::vector<std::string> runtimes;

    for (const auto& host : hosts)
        runtimes.push_back (host.appId + "\n" + flatpak.findRuntimeFiles (host.runtime, host.installation).toRawString().toStdString());

    auto key = std::make_pair (stampBinaries (format, bundle), std::move (runtimes));

    if (cache.key != key)
    {
        cache.problems = hosts.empty() ? std::vector<HostVisibility::Problem>()
                                       : SandboxLoadCheck (BinaryCheck::System::current()).check (hosts, flatpak, format, bundle);
        cache.key = std::move (key);
    }

    return cache.problems;
}

std::vector<InstallerController::BinaryStamp> InstallerController::stampBinaries (int format, const FilePath& bundle)
{
    std::vector<BinaryStamp> stamps;

    for (const auto& binary : BinaryCheck::findBinaries (format, bundle.toFile()))
    {
        struct stat info {};
        const auto path = binary.getFullPathName().toStdString();

        if (::stat (path.c_str(), &info) == 0)
            stamps.push_back ({ path, info.st_dev, info.st_ino, info.st_size, nanoseconds (info.st_mtim), nanoseconds (info.st_ctim) });
        else
            stamps.push_back ({ path, 0, 0, -1, 0, 0 });
    }

    return stamps;
}

const std::vector<BinaryCheck::Problem>& InstallerController::getBinaryProblems (int format)
{
    auto& cache = binaryCaches[(size_t) format];
    const auto& bundle = states[(size_t) format].bundle;
    auto key = stampBinaries (format, bundle);

    if (cache.key != key)
    {
        cache.problems = BinaryCheck (BinaryCheck::System::current()).checkBundle (format, bundle.toFile());
        cache.key = std::move (key);
    }

    return cache.problems;
}

//==============================================================================
bool InstallerController::startRun (std::vector<int> formats, InstallRun::Mode mode)
{
    if (isRunning())
        return false;

    runMode = mode;
    progress.bytesPlanned = 0;
    progress.syncsPlanned = 0;
    progress.bytesWritten = 0;
    progress.syncsDone = 0;
    progress.formatsWaiting = 0;
    runEnded = false;

    // The worker reads the run and writes only its own outcomes; the run is not replaced while
    // it goes (setInstallFolder refuses), so nothing it reads changes under it.
    runOutstanding = true;

    auto work = [this, formats, mode]
    {
        finishedOutcomes = run->perform (formats, mode, &progress);
        runEnded = true;
    };

    try
    {
        worker = startThread != nullptr ? startThread (std::move (work)) : std::thread (std::move (work));
    }
    catch (const std::system_error& error)
    {
        // At its process limit the account gets no thread: nothing was touched, and each
        // format says why.
        finishedOutcomes.clear();

        for (const auto format : formats)
            finishedOutcomes.push_back ({ format, juce::Result::fail (FailureReasons::noThreadForRun (error.code().value())) });

        runEnded = true;
    }

    return true;
}

bool InstallerController::collectRun()
{
    if (! runOutstanding || ! runEnded)
        return false;

    if (worker.joinable())
        worker.join();

    runOutstanding = false;
    outcomes = std::move (finishedOutcomes);
    finishedOutcomes.clear();

    for (const auto& format : Formats::all())
        refresh (format.index);

    return true;
}

void InstallerController::waitForRun (const std::function<void()>& tick, int tickMs) const
{
    while (runOutstanding && ! runEnded)
    {
        if (tick != nullptr)
            tick();

        std::this_thread::sleep_for (std::chrono::milliseconds (tickMs));
    }
}

int InstallerController::getPercentDone() const
{
    if (runMode == InstallRun::Mode::uninstall)
        return 0;

    return runEnded ? 100 : progress.percentDone();
}

juce::String InstallerController::describeProgress() const
{
    if (isWaitingForAnotherCopy())
        return "WAITING FOR ANOTHER COPY";

    if (runMode == InstallRun::Mode::uninstall)
        return "UNINSTALLING";

    return "INSTALLING " + juce::String (getPercentDone()) + "%";
}
