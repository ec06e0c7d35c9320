#pragma once

#include "controller/EngineTypes.h"
#include "controller/FormatReporter.h"
#include "controller/ReportWorker.h"
#include "install/FlatpakInstallations.h"
#include "install/RunProgress.h"
#include "settings/SettingsFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

/** What the window and the terminal mode both need of the engine: the install folders, each
    format's report (its bundle, state and warnings), and the install run, which goes on a
    thread of its own so that whoever shows it stays responsive.

    The reports are read on the calling thread (the terminal's way) until the owner asks for
    them to be delivered (the window's way): from then on they are made on a worker after
    every change the controller makes or is told of, and reach the owner through its loop.

    Everything but the run's counters belongs to the thread that made the controller. */
class InstallerController final
{
public:
    using Folders = SettingsFile::Folders;

    /** What the controller reads from outside. */
    struct Environment
    {
        FilePath home;
        FilePath settingsFile;
        HostSearchPaths::Variables variables;   // CLAP_PATH and LV2_PATH, where set

        /** Set for a run for every account: its install folders, with the settings file
            neither read nor written. */
        std::optional<Folders> everyAccountFolders {};

        /** Where sandboxed hosts are installed; the process's own (FlatpakInstallations) when unset. */
        std::optional<FlatpakInstallations::Places> flatpak {};

        /** The user's whose home folder this is: the shared settings file in it, and this
            process's CLAP_PATH and LV2_PATH. */
        static Environment ofUser (const FilePath& home);
    };

    /** Starts a run's thread. May throw std::system_error, as std::thread does when the
        system has no thread to give. */
    using ThreadStarter = std::function<std::thread (std::function<void()>)>;

    /** The folders that install for every account, hosts' system-wide ones, by format index. */
    static Folders systemFolders();

    /** CLAP_PATH and LV2_PATH of this process, where set: they decide which folders hosts search. */
    static HostSearchPaths::Variables variablesOfProcess();

    /** This process's home folder, by the one rule for it (HomeFolder): HOME, else the
        account's; `problem` says why a HOME that is set cannot be used. */
    static HomeFolder homeOfProcess();

    /** Resolves the install folders: the defaults in the home folder, replaced by the settings
        file's absolute paths. Only reads. */
    explicit InstallerController (Environment);

    /** Waits for a run still going: a bundle is never left half made by the program ending. */
    ~InstallerController();

    /** The window's start: writes a settings file where there is none, creates the folders it
        names, and tidies what killed runs left, before anything looks at what is installed. */
    void prepareForWindow();

    const Environment& getEnvironment() const noexcept                 { return environment; }
    const SettingsFile::Resolution& getFolderResolution() const noexcept { return resolution; }
    const Folders& getInstallFolders() const noexcept                  { return resolution.folders; }
    SettingsFile getSettingsFile() const                               { return SettingsFile { environment.settingsFile }; }

    /** Takes over a folder picked for a format; anything but an absolute path is ignored, as
        it would name no real folder. Not while a run is going. */
    void setInstallFolder (int format, const juce::String& path);

    /** Writes the folder picked for a format into the settings file, keeping everything else
        it holds; makes the file from the folders in use when it is missing. Writes nothing
        when it is unparsable or read-only, which is not reported: the folder is still taken
        over for this run of the program (setInstallFolder). */
    void writeInstallFolder (int format, const juce::String& path) const;

    /** Whether anything is at the format's bundle's name now: one file-status call. */
    bool bundleExists (int format) const;

    /** The format's report as last read or delivered; before that, one that knows only its
        bundle (`isRead` false). */
    const FormatReport& getState (int format) const;

    /** Reads the format's report afresh on this thread, binaries and all: a few file-status
        calls, for a bundle that names its version one small file, the search of the folders
        hosts search for other copies (bounded in entries and time) and the check of the
        binaries (kept until a binary's identity, size or time changes). */
    const FormatReport& refresh (int format, bool checkBinaries = true);

    /** Folders outside the install folders whose changes change the reports: where hosts
        installed with Flatpak and their permissions' overrides are. */
    std::vector<FilePath> getHostFolders() const;

    /** Compares the format's installed files with the ones this program carries. */
    BundleVerifier::Report verify (int format) const;

    /** From now on every report is made on a worker, and each reaches `onReport` on the
        owner's thread through `post`, first without and then with the binaries' check. Asks
        for every format's report at once. `make`, where given, stands in for every reading
        of the disk for reports from now on, here and on the worker (tests). */
    void deliverReports (ReportWorker::Post post, std::function<void (int format)> onReport,
                         ReportWorker::Make make = {});

    /** Something changed on disk around the install folders: the reports are made again. */
    void foldersChanged();

    /** True when every report asked for has been delivered (always without a worker). */
    bool areReportsSettled() const noexcept;

    //==============================================================================
    /** Starts a run of the formats on its own thread; false while one is going already. When
        no thread can be had, the run ends at once, every format failed with that reason. */
    bool startRun (std::vector<int> formats, InstallRun::Mode);

    /** How runs get their threads from now on; std::thread's own until this is called. */
    void setThreadStarter (ThreadStarter starter)                      { startThread = std::move (starter); }

    /** True from startRun until the run's end has been collected. */
    bool isRunning() const noexcept                                    { return runOutstanding; }

    /** True once the run's thread is done (collected or not). */
    bool hasRunEnded() const noexcept                                  { return runEnded.load(); }

    /** On the controller's thread: when the run has ended, takes its outcomes, reads every
        format's state afresh and returns true, once per run. */
    bool collectRun();

    /** Blocks until the run's thread is done, calling `tick` (if any) every `tickMs` meanwhile. */
    void waitForRun (const std::function<void()>& tick = {}, int tickMs = 100) const;

    /** The outcomes of the last collected run, in the order its formats were given. */
    const std::vector<InstallRun::Outcome>& getOutcomes() const noexcept { return outcomes; }

    InstallRun::Mode getRunMode() const noexcept                       { return runMode; }

    /** Share of the run's work done, its files written and put on disk: 0 to 99 while it goes,
        100 once it has ended; 0 for an uninstall. */
    int getPercentDone() const;

    /** True while a format of the run waits for another copy of the installer. */
    bool isWaitingForAnotherCopy() const                               { return progress.formatsWaiting.load() > 0; }

    /** What the run is doing, as the window's button and the terminal's progress line say it:
        "INSTALLING 42%", "UNINSTALLING" or "WAITING FOR ANOTHER COPY". */
    juce::String describeProgress() const;

private:
    static SettingsFile::Resolution resolveFolders (const Environment&);
    std::unique_ptr<InstallRun> makeRun() const;
    FormatReporter::Inputs getReportInputs() const;

    /** The folders changed: every report starts again from its bundle alone. */
    void foldersReplaced();

    /** Reads every report again: here, or on the worker once it delivers. Not while a run goes,
        which asks at its end. */
    void rereadReports();

    Environment environment;
    SettingsFile::Resolution resolution;
    std::unique_ptr<InstallRun> run;
    std::array<FormatReport, Formats::count> states;
    FormatReporter reporter;
    ReportWorker::Make makeReport;
    std::unique_ptr<ReportWorker> reportWorker;
    std::function<void (int)> reportArrived;

    // The run: the worker writes `finishedOutcomes` and then sets `runEnded`; only the
    // controller's thread joins it and reads them.
    RunProgress progress;
    InstallRun::Mode runMode = InstallRun::Mode::install;
    std::vector<InstallRun::Outcome> finishedOutcomes, outcomes;
    std::atomic<bool> runEnded { false };
    bool runOutstanding = false;                // started and not yet collected
    ThreadStarter startThread;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerController)
};
