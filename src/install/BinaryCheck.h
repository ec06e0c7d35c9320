#pragma once

#include "install/ElfObject.h"
#include "install/LibraryCache.h"

#include <functional>
#include <map>
#include <vector>

/** Would this system's dynamic loader load a bundle's plug-in binaries? Answered from the
    files alone, never loading or running them: each binary's machine and class, each library
    it needs found as the loader finds it (DT_RPATH and DT_RUNPATH with $ORIGIN, $LIB and
    $PLATFORM, the loader's cache, the loader's own default folders), and each symbol version it
    needs looked up in the library found, through the libraries those need in turn. What it
    cannot vouch for (a damaged header, a walk past its limits) is a problem too.

    What a host adds of its own (its program's search path, LD_LIBRARY_PATH in its environment,
    libraries it has loaded already) is not known here; the check answers for a host started
    from the desktop. The walk is bounded by `maxObjects`, `maxPathsTried` and `maxNames`. */
class BinaryCheck final
{
public:
    struct Problem
    {
        enum class Kind
        {
            noBinary,          // the bundle holds no binary for this system
            notLoadable,       // not a shared library, or a damaged one; `what` says why
            wrongMachine,      // built for another machine or class; `what` names it
            missingLibrary,    // `what` is the library's name
            missingVersion,    // `what` is the version, `library` the library that lacks it
            limitReached       // the check stopped at one of its limits; `what` names it
        };

        Kind kind;

        /** The plug-in's binary, or the bundle for noBinary. */
        juce::File binary;

        juce::String what;

        /** What this system has instead: its machine, or the newest version of the same kind
            ("GLIBC_2.36"); empty when it has none. */
        juce::String have;

        /** For missingVersion: the library that lacks it ("libc.so.6"). */
        juce::String library;

        /** The library whose need it is, when not the binary's own. */
        juce::String neededBy;

        /** The binary only opens the plug-in's own interface (an LV2 UI): a host runs the
            plug-in without it when it cannot be loaded. */
        bool interfaceOnly = false;

        /** The sentence after the binary's path, without what it means for hosts. */
        juce::String describe() const;

        /** describe() and what it means for hosts: ": hosts will not load it", or for an
            interface "its own interface will not open: …". */
        juce::String describeWithOutcome() const;
    };

    /** What the loader has on this system. */
    struct System
    {
        uint16_t machine;
        bool is64Bit;
        bool isLittleEndian;
        LibraryCache cache;
        std::vector<std::string> defaultFolders;

        /** What the loader puts for $LIB ("lib/x86_64-linux-gnu") and $PLATFORM ("x86_64")
            in a search path; an entry with a token that has no value is dropped. */
        std::string lib, platform;

        /** How long one binary's walk may take, in milliseconds; 0 for no limit but the
            counts. Past it the binary is not vouched for (limitReached). */
        juce::uint32 timeBudgetMs = 0;

        /** The running system's: its machine, /etc/ld.so.cache, and the default folders and
            token values its loader reports for itself. */
        static System current();

        /** The default folders in a search list the loader reports (RTLD_DI_SERINFO on the C
            library, which has no search path of its own): without the leading entries that
            LD_LIBRARY_PATH (`libraryPath`) put there, as a host started from the desktop
            has none. */
        static std::vector<std::string> getDefaultFolders (const std::vector<std::string>& searchList, const char* libraryPath);

        /** $LIB as the loader expands it: its first default folder, without a leading /usr. */
        static std::string getLibToken (const std::vector<std::string>& defaultFolders);
    };

    /** What a binary asks of the system it is loaded on, whatever this system has. */
    struct Needs
    {
        /** The newest version of each kind ("GLIBC" → "GLIBC_2.38"), over the binary and the
            libraries it brings in its bundle. */
        std::map<std::string, std::string> newestVersions;

        /** The libraries it needs from the system, beyond the C and C++ runtimes. */
        std::vector<std::string> libraries;
    };

    struct Report
    {
        std::vector<Problem> problems;
        Needs needs;
    };

    explicit BinaryCheck (System loader) : system (std::move (loader)) {}

    /** The plug-in binaries in a bundle: for VST3 the shared objects in
        Contents/<machine>-linux, the CLAP file itself (a link too, wherever it leads), the
        shared objects an LV2 bundle holds. */
    static juce::Array<juce::File> findBinaries (int format, const juce::File& bundle);

    /** The problems of every binary of an installed bundle; none when nothing is there. For
        LV2, when the bundle's manifest.ttl names its plug-ins' binaries (lv2:binary), those
        decide; the interfaces' binaries (ui:binary) give interfaceOnly problems, and other
        shared objects count only through a binary that needs them. */
    std::vector<Problem> checkBundle (int format, const juce::File& bundle) const;

    Report checkBinary (const juce::File& binary) const;

    /** Adds what one object asks of the systems it is loaded on: its symbol versions, and the
        libraries it needs beyond the runtimes that `isBundled` does not say its bundle brings. */
    static void addNeeds (Needs& needs, const ElfObject& object, const std::function<bool (const std::string&)>& isBundled);

    /** "x86-64", "aarch64", "x86 (32-bit)"…, as users know them. */
    static juce::String getMachineName (uint16_t machine, bool is64Bit);

    /** The VST3 bundle's folder for this machine's binaries ("x86_64-linux"). */
    static juce::String getVst3BinaryFolder();

    /** "GLIBC_2.38" → "GLIBC"; a name without a version number is its own kind. */
    static std::string getVersionKind (const std::string& version);

    /** Compares the numbers after the kind, part by part: GLIBC_2.9 < GLIBC_2.38. */
    static bool isOlderVersion (const std::string& a, const std::string& b);

    /** The most libraries followed from one binary; a real plug-in's closure has tens. */
    static constexpr size_t maxObjects = 512;

    /** The most files tried for libraries from one binary: a real plug-in tries a few hundred
        (each of its tens of libraries in a few folders). */
    static constexpr size_t maxPathsTried = 20000;

    /** The most library names looked up from one binary. */
    static constexpr size_t maxNames = 2048;

    /** The most binaries looked at in one bundle, and how deep LV2's folders are searched. */
    static constexpr int maxBinaries = 64, maxLv2Depth = 3;

private:
    System system;
};
