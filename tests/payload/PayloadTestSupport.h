#pragma once

// What the tests of the demo payload share: installing one of its archives, and running the
// host tools that then meet it.

#include "BinaryData.h"
#include "ProductInfo.h"
#include "install/BundleInstaller.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// A maker's own bundles (QM_PAYLOAD_DIR) are not the demo these tests describe.
#define QM_SKIP_UNLESS_DEMO_PAYLOAD() \
    if (! QM_PAYLOAD_IS_DEMO) \
        GTEST_SKIP() << "the payload is a plug-in maker's own (QM_PAYLOAD_DIR), not the demo plug-in"

inline juce::String product() { return ProductInfo::productName; }

/** Installs one embedded archive into a fresh folder that is removed afterwards. */
class InstalledArchive
{
public:
    InstalledArchive (const juce::String& extension, const char* data, int size)
        : installer (temp.folder, product() + extension)
    {
        const auto result = installer.install (data, (size_t) size);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    juce::File getFolder() const { return temp.folder; }
    juce::File getBundle() const { return installer.getBundle().toFile(); }

private:
    TemporaryFolder temp { "qm_payload_test" };
    BundleInstaller installer;
};

/** Runs a program with the given environment settings in front (through env); returns its
    stdout and stderr. */
inline juce::String runTool (juce::StringArray environment, const juce::StringArray& arguments,
                             int* exitCode = nullptr, int timeoutMs = 10000)
{
    environment.insert (0, "env");
    const auto tool = arguments[0];
    environment.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (environment))
    {
        ADD_FAILURE() << "could not start " << tool << " (scripts/setup.sh installs it)";
        return {};
    }

    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
        ADD_FAILURE() << tool << " did not finish in " << timeoutMs << " ms";

    if (exitCode != nullptr)
        *exitCode = (int) process.getExitCode();

    return output;
}

/** Debian's Ardour: the folder under /usr/lib named after its version (ardour7 on Debian 12,
    ardour8 on Debian 13) that holds its VST3 scanner; its Lua host is /usr/bin/<name>-lua.
    None unless exactly one is installed. */
inline juce::File findArdour()
{
    const auto folders = juce::File ("/usr/lib").findChildFiles (juce::File::findDirectories, false, "ardour*");
    return folders.size() == 1 ? folders.getFirst() : juce::File();
}

/** A gain the demo is set to, as text, and the factor it scales the signal by. */
struct GainCase
{
    const char* label;
    const char* decibels;
    double factor;
};

inline void PrintTo (const GainCase& c, std::ostream* os) { *os << c.label << " (" << c.decibels << " dB)"; }

inline const std::vector<GainCase> gainCases {
    { "Unity",  "0",       1.0 },
    { "Half",   "-6.0206", 0.5 },
    { "Silent", "-90",     0.0 },
    { "Boost",  "3.0103",  1.4142136 },
};
