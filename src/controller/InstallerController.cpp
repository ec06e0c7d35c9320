/*
 * Keeps the install folders, each format's report and the install run. The constructor resolves
 * the folders from the every-account folders or the settings file. Any later change of folders
 * rebuilds the InstallRun and resets every report to unread before reading them again. Reports are
 * refreshed on the calling thread until deliverReports installs a ReportWorker; from then on each
 * request goes to the worker, whose callback merges the result into `states`. A run works on its
 * own thread: it writes `finishedOutcomes` and then sets `runEnded`. collectRun joins the thread
 * and takes the outcomes, and report rereads are skipped until then.
 */
#include "controller/InstallerController.h"

#include "ProductInfo.h"
#include "install/FailureReasons.h"
#include "install/PosixFiles.h"
#include "install/StagingArea.h"
#include "payload/Payload.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

HostSearchPaths::Variables InstallerController::variablesOfProcess()
{
    HostSearchPaths::Variables variables;

    // Only these two variables are read; an unset one is left out of the map rather than stored
    // empty.
    for (const auto* name : { "CLAP_PATH", "LV2_PATH" })
        if (const auto* value = std::getenv (name))
            variables[name] = value;

    return variables;
}

HomeFolder InstallerController::homeOfProcess()
{
    return HomeFolder::ofProcess();
}

InstallerController::Environment InstallerController::Environment::ofUser (const FilePath& home)
{
    return { home, SettingsFile::fileIn (SettingsFile::folderIn (home)), variablesOfProcess() };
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
    // A run for every account takes its given folders as they are and leaves the remaining fields
    // of the resolution empty or false.
    if (environment.everyAccountFolders.has_value())
        return { *environment.everyAccountFolders, {}, {}, false };

    return SettingsFile { environment.settingsFile }.resolve (SettingsFile::defaultFoldersIn (environment.home));
}

// The initialisers depend on the header's member order: `resolution` reads `environment`, and
// `run` reads `resolution`. The `makeReport` lambda captures `this` and calls the `reporter`
// member.
InstallerController::InstallerController (Environment environmentToUse)
    : environment (std::move (environmentToUse)),
      resolution (resolveFolders (environment)),
      run (makeRun()),
      makeReport ([this] (const FormatReporter::Inputs& inputs, int format, bool checkBinaries)
                  { return reporter.make (inputs, format, checkBinaries); })
{
    // Each state starts as an unread report that knows only its folder and bundle.
    foldersReplaced();
}

InstallerController::~InstallerController()
{
    // A joinable std::thread destroyed without a join would end the process, so the run is waited
    // for first.
    if (worker.joinable())
        worker.join();

    // Reset here, while `reportArrived` and the states its callback writes are still alive; by
    // declaration order `reportArrived` would otherwise be destroyed before the worker.
    reportWorker.reset();
}

void InstallerController::prepareForWindow()
{
    auto folders = SettingsFile::defaultFoldersIn (environment.home);
    getSettingsFile().loadOrCreate (folders);

    // Only what the file gives is taken over; the resolution's notes stay as they were read.
    resolution.folders = folders;
    // The run is remade from the new folders before it tidies interrupted runs, so it tidies those
    // folders.
    run = makeRun();
    // Tidied before the reread, so set-aside bundles have been put back before the reports look at
    // the disk.
    run->cleanUpInterruptedRuns();
    foldersReplaced();
    rereadReports();
}

std::unique_ptr<InstallRun> InstallerController::makeRun() const
{
    return std::make_unique<InstallRun> (resolution.folders, Payload::archives());
}

void InstallerController::foldersReplaced()
{
    for (const auto& format : Formats::all())
        states[(size_t) format.index] = FormatReporter::unread (format.index, resolution.folders[(size_t) format.index]);
}

FormatReporter::Inputs InstallerController::getReportInputs() const
{
    // When no Flatpak places were given, the process's places are worked out again on every call.
    return { environment.home, environment.variables, resolution.folders,
             environment.flatpak.value_or (FlatpakInstallations::Places::ofProcess (environment.home)) };
}

void InstallerController::setInstallFolder (int format, const juce::String& path)
{
    const FilePath folder { path.toStdString() };

    // Refused silently while a run is going, for a format outside 0 to count-1, or for a relative
    // path.
    if (isRunning() || ! juce::isPositiveAndBelow (format, Formats::count) || ! folder.isAbsolute())
        return;

    resolution.folders[(size_t) format] = folder;
    // The run is made from the folders, so it is remade for the new one.
    run = makeRun();
    foldersReplaced();
    rereadReports();
}

void InstallerController::writeInstallFolder (int format, const juce::String& path) const
{
    if (juce::isPositiveAndBelow (format, Formats::count))
        getSettingsFile().writeSetting (SettingsFile::keys[(size_t) format], path, resolution.folders);
}

bool InstallerController::bundleExists (int format) const
{
    return PosixFiles::exists (states[(size_t) format].bundle);
}

const FormatReport& InstallerController::getState (int format) const
{
    return states[(size_t) format];
}

const FormatReport& InstallerController::refresh (int format, bool checkBinaries)
{
    states[(size_t) format] = makeReport (getReportInputs(), format, checkBinaries);
    return states[(size_t) format];
}

std::vector<FilePath> InstallerController::getHostFolders() const
{
    return getReportInputs().flatpak.getFoldersToWatch();
}

BundleVerifier::Report InstallerController::verify (int format) const
{
    const BundleVerifier verifier { resolution.folders[(size_t) format], Formats::get (format).getBundleName() };
    const auto archive = Payload::archives()[(size_t) format];
    return verifier.verify (archive.data, archive.size);
}

void InstallerController::deliverReports (ReportWorker::Post post, std::function<void (int)> onReport, ReportWorker::Make make)
{
    if (make != nullptr)
        makeReport = std::move (make);

    reportArrived = std::move (onReport);
    reportWorker = std::make_unique<ReportWorker> (std::move (post), makeReport, [this] (FormatReport report)
    {
        // A report of a folder no longer in use (picked again meanwhile) shows nothing.
        const auto format = report.format;

        if (report.installFolder != resolution.folders[(size_t) format])
            return;

        // The quick pass keeps the binaries' warnings of the last full one until it comes again.
        auto& state = states[(size_t) format];

        // Suppose a full report had a visibility warning A and a loadability warning B. A later
        // quick report for the same bundle with visibility warning C becomes [C, B], marked as
        // checked. Every warning outside the visibility group is carried over.
        if (! report.binariesChecked && state.binariesChecked && state.bundle == report.bundle)
        {
            for (const auto& warning : state.warnings)
                if (warning.group != FormatReport::Warning::Group::visibility)
                    report.warnings.push_back (warning);

            report.binariesChecked = true;
        }

        // The state is replaced first, so the owner sees the new report when it is told the
        // format.
        state = std::move (report);

        if (reportArrived != nullptr)
            reportArrived (format);
    });

    // Asks for every format's report at once.
    rereadReports();
}

void InstallerController::foldersChanged()
{
    rereadReports();
}

bool InstallerController::areReportsSettled() const noexcept
{
    // Without a worker, reports are read on the calling thread, so nothing is ever pending.
    return reportWorker == nullptr || reportWorker->isSettled();
}

void InstallerController::rereadReports()
{
    // collectRun asks again once the run's end is taken.
    if (isRunning())
        return;

    if (reportWorker != nullptr)
        reportWorker->request (getReportInputs());
    else
        for (const auto& format : Formats::all())
            refresh (format.index);
}

//==============================================================================
bool InstallerController::startRun (std::vector<int> formats, InstallRun::Mode mode)
{
    if (isRunning())
        return false;

    runMode = mode;
    // Counters are reset before the thread starts, so progress read during the new run never shows
    // the last run's numbers.
    progress.bytesPlanned = 0;
    progress.syncsPlanned = 0;
    progress.bytesWritten = 0;
    progress.syncsDone = 0;
    progress.formatsWaiting = 0;
    runEnded = false;

    // The worker reads the run and writes only its own outcomes; the run is not replaced while
    // it goes (setInstallFolder refuses), so nothing it reads changes under it.
    runOutstanding = true;

    // `formats` is copied into the lambda; the caller's vector may go before the thread runs.
    auto work = [this, formats, mode]
    {
        // The outcomes are written before the atomic `runEnded` is set, so a thread that sees it
        // true also sees them.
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

        // One failed outcome per requested format, each carrying the system error code.
        for (const auto format : formats)
            finishedOutcomes.push_back ({ format, juce::Result::fail (FailureReasons::noThreadForRun (error.code().value())) });

        runEnded = true;
    }

    // True even when no thread could start: the run stays outstanding until it is collected.
    return true;
}

bool InstallerController::collectRun()
{
    // Returns false when nothing was started or the thread is still going; clearing
    // `runOutstanding` below makes this true once per run.
    if (! runOutstanding || ! runEnded)
        return false;

    if (worker.joinable())
        worker.join();

    runOutstanding = false;
    outcomes = std::move (finishedOutcomes);
    // A moved-from vector is in an unspecified state; clearing it leaves it empty for the next
    // run.
    finishedOutcomes.clear();

    rereadReports();
    return true;
}

void InstallerController::waitForRun (const std::function<void()>& tick, int tickMs) const
{
    // Returns at once when no run is outstanding; otherwise `tick` is called before each sleep.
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

    // Shows 100 once ended, whatever the counters say.
    return runEnded ? 100 : progress.percentDone();
}

juce::String InstallerController::describeProgress() const
{
    // Waiting takes precedence over the run's mode.
    if (isWaitingForAnotherCopy())
        return "WAITING FOR ANOTHER COPY";

    if (runMode == InstallRun::Mode::uninstall)
        return "UNINSTALLING";

    // A progress of 42 gives "INSTALLING 42%".
    return "INSTALLING " + juce::String (getPercentDone()) + "%";
}
