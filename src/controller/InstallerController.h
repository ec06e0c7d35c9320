#pragma once

#include "install/BinaryCheck.h"
#include "install/HostSearchPaths.h"
#include "install/FlatpakInstallations.h"
#include "install/SandboxVisibility.h"
#include "install/HostVisibility.h"
#include "install/InstallRun.h"
#include "install/InstallStatus.h"
#include "install/RunProgress.h"
#include "settings/SettingsFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

/** What the window and the terminal mode both need of the engine: the install folders, each
    format's bundle, its state and warnings, and the install run, which goes on a thread of its
    own so that whoever shows it stays responsive.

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
    };

    /** Starts a run's thread. May throw std::system_error, as std::thread does when the
        system has no thread to give. */
    using ThreadStarter = std::function<std::thread (std::function<void()>)>;

    /** One format as it is on disk now. */
    struct FormatState
    {
        FilePath bundle;
        bool exists = false;                    // anything at the bundle's name, a link too
        InstallStatus status;                   // of the bundle, as the window shows it

        /** The previous bundle a killed run set aside while no bundle is in place; the next
            install or window start puts it back. */
        std::optional<FilePath> setAsideBundle;

        /** What may stop hosts from finding it: an unsearched folder, another copy, a sandboxed
            host that cannot see or does not search the folder. */
        std::vector<HostVisibility::Problem> folderProblems;
    };

    /** The folders that install for every account, hosts' system-wide ones, by format index. */
    static Folders systemFolders();

    /** CLAP_PATH and LV2_PATH of this process, where set: they decide which folders hosts search. */
    static HostSearchPaths::Variables variablesOfProcess();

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

    /** The format's state as last read. */
    const FormatState& getState (int format) const;

    /** Reads the format's state afresh from the disk: a few file-status calls, for a bundle
        that names its version one small file, and the search of the folders hosts search for
        other copies (bounded in entries and time). */
    const FormatState& refresh (int format);

    /** Why this system could not load the format's binaries. Reading the binaries is costly,
        so the answer is kept until a binary's identity, size or time changes. */
    const std::vector<BinaryCheck::Problem>& getBinaryProblems (int format);

    /** The one rule for a bundle's state: only the format whose bundle names its version reads it. */
    static InstallStatus readStatus (int format, const FilePath& bundle);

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
    /** A binary's identity as the file system tells it, without reading it. */
    struct BinaryStamp
    {
        std::string path;
        dev_t device;
        ino_t inode;
        off_t size;
        std::int64_t modifiedNs;
        std::int64_t changedNs;

        bool operator== (const BinaryStamp&) const;
    };

    struct BinaryCache
    {
        std::optional<std::vector<BinaryStamp>> key;
        std::vector<BinaryCheck::Problem> problems;
    };

    /** What sandboxed hosts would not load, kept until a binary or a host's runtime changes. */
    struct SandboxLoadCache
    {
        std::optional<std::pair<std::vector<BinaryStamp>, std::vector<std::string>>> key;
        std::vector<HostVisibility::Problem> problems;
    };

    static SettingsFile::Resolution resolveFolders (const Environment&);
    const std::vector<HostVisibility::Problem>& checkSandboxLoading (int format, const FlatpakInstallations&,
                                                                    const std::vector<SandboxVisibility::Sandbox>& hosts);
    static std::vector<BinaryStamp> stampBinaries (int format, const FilePath& bundle);
    std::unique_ptr<InstallRun> makeRun() const;
    void bundlesChanged();

    Environment environment;
    SettingsFile::Resolution resolution;
    std::unique_ptr<InstallRun> run;
    std::array<FormatState, Formats::count> states;
    std::array<BinaryCache, Formats::count> binaryCaches;
    std::array<SandboxLoadCache, Formats::count> sandboxLoadCaches;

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
