#pragma once

#include "controller/FormatReport.h"
#include "install/FlatpakInstallations.h"
#include "install/SandboxVisibility.h"

#include <array>
#include <mutex>
#include <optional>
#include <sys/types.h>

/** Reads the disk for a format's report: the bundle and its state, a set-aside bundle, the
    search of the folders hosts search (bounded in entries and time), what the sandboxes of
    hosts installed with Flatpak see and search and, when asked, the check of the binaries,
    outside and in those sandboxes. Any thread may call it, one call at a time: it keeps each format's
    binary check until a binary's identity, size or time changes, as reading them is costly. */
class FormatReporter final
{
public:
    /** What a report is made from; a copy, so that the caller may change its own meanwhile. */
    struct Inputs
    {
        FilePath home;
        HostSearchPaths::Variables variables;
        std::array<FilePath, Formats::count> folders;

        /** Where plug-in hosts installed with Flatpak are looked for. */
        FlatpakInstallations::Places flatpak;
    };

    /** A report whose only knowledge is its folder and bundle (`isRead` false). */
    static FormatReport unread (int format, const FilePath& installFolder);

    /** Reads the format's report. Without `checkBinaries` it has no loadability warnings and
        `binariesChecked` is false. */
    FormatReport make (const Inputs&, int format, bool checkBinaries);

    /** How long the check of one binary may take; a real plug-in's takes tens of milliseconds. */
    static constexpr juce::uint32 binaryBudgetMs = 2000;

    /** The one rule for a bundle's state: only the format whose bundle names its version reads it. */
    static InstallStatus readStatus (int format, const FilePath& bundle);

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

    static std::vector<BinaryStamp> stampBinaries (int format, const FilePath& bundle);
    const std::vector<BinaryCheck::Problem>& checkBinaries (int format, const FilePath& bundle);
    const std::vector<HostVisibility::Problem>& checkSandboxLoading (int format, const FilePath& bundle,
                                                                    const FlatpakInstallations&,
                                                                    const std::vector<SandboxVisibility::Sandbox>& hosts);

    std::mutex lock;
    std::array<BinaryCache, Formats::count> binaryCaches;
    std::array<SandboxLoadCache, Formats::count> sandboxLoadCaches;
};
