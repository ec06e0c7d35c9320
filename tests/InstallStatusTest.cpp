/*
 * Tests how InstallStatus::read turns a bundle path, a flag for formats that carry VST3 module
 * information, and the product version into a state, a label and a row colour. It also tests
 * readModuleVersion, which takes the "Version" value from the bundle's
 * Contents/Resources/moduleinfo.json. The cases feed that file with trailing commas, numeric
 * versions, malformed JSON or no file at all, and check which state and text follow.
 */
#include <gtest/gtest.h>

#include "screen/InstallStatus.h"
#include "TemporaryFolder.h"
#include "ui/Palette.h"

namespace
{
    class InstallStatusTest : public ::testing::Test
    {
    protected:
        TemporaryFolder temp { "qm_status_test" };
        juce::File bundle = temp.folder.getChildFile ("QM-505.vst3");

        // Creates Contents/Resources before writing, since replaceWithText needs the folder. A
        // failed ASSERT here ends only this helper, not the calling test.
        void writeModuleInfo (const juce::String& json) const
        {
            const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (json));
        }
    };

    // One version case: the file content, the product's version to compare against, and the state
    // and label expected.
    struct VersionCase
    {
        const char* moduleInfo;      // null: the bundle has no module information file
        const char* productVersion;
        InstallStatus::State state;
        const char* text;
    };

    using S = InstallStatus::State;

    // Every moduleinfo.json the plug-in's build writes carries trailing commas.
    const VersionCase versionCases[] {
        { R"({ "Name": "QM-505", "Version": "1.0.0", })",  "1.0.0",  S::installed,   "v1.0.0 INSTALLED" },
        { R"({ "Version": "0.9.0", "Classes": [ 1, 2, ], })", "1.0.0", S::needsUpdate, "v0.9.0 NEEDS UPDATE" },
        { R"({ "Version": "2.0.0" })",                     "1.0.0",  S::installed,   "v2.0.0 INSTALLED" },
        { R"({ "Version": "1.0.9" })",                     "1.0.10", S::needsUpdate, "v1.0.9 NEEDS UPDATE" },
        { R"({ "Version": "1.0.10" })",                    "1.0.9",  S::installed,   "v1.0.10 INSTALLED" },
        { R"({ "Version": 1 })",                           "1.0.0",  S::needsUpdate, "v1 NEEDS UPDATE" },
        { R"({ "Version": 0.5 })",                         "1.0.0",  S::needsUpdate, "v0.5 NEEDS UPDATE" },
        { R"({ "Name": "QM-505" })",                       "1.0.0",  S::installed,   "INSTALLED" },
        { R"([ { "Version": "0.9.0" } ])",                 "1.0.0",  S::installed,   "INSTALLED" },
        { R"({ "Version": "0.9.0" )",                      "1.0.0",  S::installed,   "INSTALLED" },
        { "",                                              "1.0.0",  S::installed,   "INSTALLED" },
        { nullptr,                                         "1.0.0",  S::installed,   "INSTALLED" },
    };
}

// Versions compare part by part as numbers, so 1.0.9 is older than 1.0.10, and an installed
// version newer than the product still counts as installed. A numeric Version shows as "v1" or
// "v0.5" and is treated as older. Whenever no version can be read (no key, an array at the top,
// unterminated JSON, an empty file, no file), the state is installed and the label carries no
// version.
TEST_F (InstallStatusTest, Vst3VersionDecidesBetweenInstalledAndNeedsUpdate)
{
    for (const auto& c : versionCases)
    {
        // Each case starts from an empty bundle folder, so a file written by the previous case
        // cannot be read again.
        bundle.deleteRecursively();
        ASSERT_TRUE (bundle.createDirectory());

        if (c.moduleInfo != nullptr)
            writeModuleInfo (c.moduleInfo);

        // true: the format carries module information, as VST3 does.
        const auto status = InstallStatus::read (bundle, true, c.productVersion);
        EXPECT_EQ (status.getState(), c.state) << (c.moduleInfo != nullptr ? c.moduleInfo : "(no file)");
        EXPECT_EQ (status.getText(), juce::String (c.text)) << (c.moduleInfo != nullptr ? c.moduleInfo : "(no file)");
    }
}

// The bundle path is never created in this test.
TEST_F (InstallStatusTest, MissingBundleIsNotInstalled)
{
    const auto status = InstallStatus::read (bundle, true, "1.0.0");
    EXPECT_EQ (status.getState(), S::notInstalled);
    EXPECT_EQ (status.getText(), juce::String ("NOT INSTALLED"));
}

TEST_F (InstallStatusTest, FormatsWithoutModuleInformationNeverNeedAnUpdate)
{
    // Even an old version file inside is not read for CLAP and LV2; a plain file counts too.
    writeModuleInfo (R"({ "Version": "0.1.0" })");
    // false: the format has no module information, so the old version in the file is never read
    // and cannot lead to "NEEDS UPDATE".
    EXPECT_EQ (InstallStatus::read (bundle, false, "1.0.0").getText(), juce::String ("INSTALLED"));

    const auto clapFile = temp.folder.getChildFile ("QM-505.clap");
    ASSERT_TRUE (clapFile.replaceWithText ("binary"));
    EXPECT_EQ (InstallStatus::read (clapFile, false, "1.0.0").getState(), S::installed);
}

TEST_F (InstallStatusTest, ModuleInformationIsReadOnlyFromAFileOfAnySize)
{
    // A folder in the file's place yields an empty version rather than a read error.
    bundle.getChildFile ("Contents/Resources/moduleinfo.json").createDirectory();
    EXPECT_EQ (InstallStatus::readModuleVersion (bundle), juce::String());

    // A file far larger than the plug-in's own still names the version.
    bundle.deleteRecursively();
    // About 300 KiB of padding comes before the Version key, so a reader that stopped after a
    // fixed size would miss it.
    writeModuleInfo (R"({ "Padding": ")" + juce::String::repeatedString ("x", 300 * 1024) + R"(", "Version": "0.9.0" })");
    EXPECT_EQ (InstallStatus::readModuleVersion (bundle), juce::String ("0.9.0"));
}

// Not installed uses colorLight2 at alpha 0.35, or 0.5 under the mouse. Installed uses
// colorHighlight2 and needs-update uses colorHighlight4, each at alpha 0.9, or fully opaque under
// the mouse.
TEST (InstallStatusColourTest, RowFillFollowsStatusAndHover)
{
    const juce::File nowhere ("/nonexistent/qm-screen-test/QM-505.vst3");
    const auto notInstalled = InstallStatus::read (nowhere, true, "1.0.0");
    EXPECT_EQ (notInstalled.getRowColour (false), colorLight2.withAlpha (0.35f));
    EXPECT_EQ (notInstalled.getRowColour (true),  colorLight2.withAlpha (0.5f));

    const TemporaryFolder temp { "qm_status_test" };
    const auto bundle = temp.folder.getChildFile ("QM-505.vst3");
    const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    file.getParentDirectory().createDirectory();

    struct ColourCase { const char* version; juce::Colour colour; };
    for (const auto& c : { ColourCase { "1.0.0", colorHighlight2 }, ColourCase { "0.9.0", colorHighlight4 } })
    {
        ASSERT_TRUE (file.replaceWithText (juce::String ("{ \"Version\": \"") + c.version + "\" }"));
        const auto status = InstallStatus::read (bundle, true, "1.0.0");
        EXPECT_EQ (status.getRowColour (false), c.colour.withAlpha (0.9f)) << c.version;
        EXPECT_EQ (status.getRowColour (true),  c.colour.withAlpha (1.0f)) << c.version;
    }
}
