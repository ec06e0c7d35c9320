#pragma once

#include "install/FilePath.h"

/** The install state of one format, read from its bundle on disk.

    Nothing is cached: each report of the format reads it afresh, so the read is kept to one
    existence check and, for a bundle that carries a module information file, one small JSON
    file. That file is outside input: only a regular file of at most `maxModuleInfoBytes` is
    read, and opening it never waits. */
class InstallStatus final
{
public:
    enum class State
    {
        notInstalled,
        installed,
        needsUpdate
    };

    /** Not installed, no version known. */
    InstallStatus() : InstallStatus (State::notInstalled, {}) {}

    /** Reads the status of a bundle.
        @param bundle          the bundle (a folder or a file); existing means installed
        @param readsVersion    true for the one format whose bundle names its version (VST3)
        @param productVersion  the version this program installs */
    static InstallStatus read (const FilePath& bundle, bool readsVersion, const juce::String& productVersion);

    /** The top-level "Version" of a VST3 bundle's Contents/Resources/moduleinfo.json, as text;
        empty when the file is missing, not a regular file, larger than `maxModuleInfoBytes`,
        not a JSON object or has no "Version". */
    static juce::String readModuleVersion (const FilePath& bundle);

    /** The top-level "Version" of the bytes of a module information file, as text; empty when
        they are not a JSON object, nest deeper than `maxModuleInfoNesting` or have no
        "Version". */
    static juce::String parseModuleVersion (const void* data, size_t size);

    /** The largest module information file that is read; the plug-in's own is under 1 KB. */
    static constexpr size_t maxModuleInfoBytes = 1024 * 1024;

    /** The deepest nesting of arrays and objects that is parsed; the plug-in's own has four
        levels. Deeper text names no version. */
    static constexpr int maxModuleInfoNesting = 64;

    State getState() const noexcept                          { return state; }
    const juce::String& getInstalledVersion() const noexcept { return installedVersion; }

    /** "NOT INSTALLED", "INSTALLED" or "NEEDS UPDATE", with "v<version> " in front when known. */
    juce::String getText() const;

    /** The state alone, as a word: "NOT INSTALLED", "INSTALLED" or "NEEDS UPDATE". */
    static juce::String getWord (State);

private:
    InstallStatus (State, juce::String installedVersion);

    State state;
    juce::String installedVersion;
};
