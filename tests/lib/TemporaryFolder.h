#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

/** A new, empty folder in the temporary folder, deleted with everything in it at the end.
    mkdtemp picks and creates the name in one step, so test processes that CTest runs side by
    side never share one. */
class TemporaryFolder final
{
public:
    explicit TemporaryFolder (const char* prefix = "qm_test") : folder (create (prefix)) {}
    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File folder;

private:
    static juce::File create (const char* prefix)
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile (juce::String (prefix) + "_XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (path.data()) == nullptr)
        {
            ADD_FAILURE() << "cannot create a temporary folder " << path;
            std::abort();   // never let a test write relative to the working folder
        }

        return juce::File (path);
    }

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};
