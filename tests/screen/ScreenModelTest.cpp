/*
 * Tests what a fresh screen reads and writes on a temporary home. It covers the default install
 * folders and bundle paths, and which formats start selected from what lies on disk. It also
 * covers the settings file, which can move a folder and is created only inside an existing maker's
 * folder, the help line and the buttons, the theme the screen registers, and the rules for
 * deleting the leftover script in the temporary folder. Each test builds its files before
 * makeScreen, because selection is fixed when the screen is constructed, and calls reset to
 * observe what the destructor does.
 */
#include "ScreenFixture.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/Palette.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
    // Readable failure messages for comparisons of folders.
    static void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName(); }
}

namespace
{
    class ScreenModelTest : public ScreenTest {};

    TEST_F (ScreenModelTest, StartsWithTheDefaultFoldersAndNothingSelected)
    {
        makeScreen();

        EXPECT_EQ (state().getInstallFolder (0), homeChild (".vst3"));
        EXPECT_EQ (state().getInstallFolder (1), homeChild (".clap"));
        EXPECT_EQ (state().getInstallFolder (2), homeChild (".lv2"));

        for (int format = 0; format < numFormats; ++format)
        {
            EXPECT_FALSE (state().isFormatSelected (format)) << format;
            // Making the screen creates none of the default folders.
            EXPECT_FALSE (state().getInstallFolder (format).exists()) << format;
        }

        // Each bundle path is the format's folder plus the bundle name with that format's
        // extension.
        EXPECT_EQ (state().getBundle (0), homeChild (".vst3/QM-505.vst3"));
        EXPECT_EQ (state().getBundle (1), homeChild (".clap/QM-505.clap"));
        EXPECT_EQ (state().getBundle (2), homeChild (".lv2/QM-505.lv2"));
    }

    TEST_F (ScreenModelTest, IsSquareWithAUnitOfOneHundredthOfItsWidth)
    {
        auto& s = makeScreen();

        EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (0, 0, 600, 600));
        EXPECT_FLOAT_EQ (state().getUnit(), 6.0f);
    }

    //==============================================================================
    enum class Present { absent, asFolder, asFile };

    // One row of the parameterised test: a label for listings and, for each format in index order
    // (VST3, CLAP, LV2), how its bundle is put on disk.
    struct SelectionCase
    {
        const char* label;
        std::array<Present, numFormats> bundles;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const SelectionCase& c, std::ostream* os) { *os << c.label; }

    class InitialSelection : public ScreenTest, public ::testing::WithParamInterface<SelectionCase> {};

    TEST_P (InitialSelection, FollowsTheBundlesFound)
    {
        for (int format = 0; format < numFormats; ++format)
        {
            // The path matches the one the first test checks, for example .clap, then the bundle
            // name ending in .clap.
            const auto bundle = homeChild (format_extensions[format]).getChildFile ("QM-505" + format_extensions[format]);

            if (GetParam().bundles[(size_t) format] == Present::asFolder)
                ASSERT_TRUE (bundle.createDirectory().wasOk());
            else if (GetParam().bundles[(size_t) format] == Present::asFile)
                writeFile (bundle, "not what the archive holds");
        }

        makeScreen();

        for (int format = 0; format < numFormats; ++format)
            EXPECT_EQ (state().isFormatSelected (format), GetParam().bundles[(size_t) format] != Present::absent)
                << format_names[format];
    }

    // The lambda names each instantiation after its label, so the label appears in the test's
    // name.
    INSTANTIATE_TEST_SUITE_P (ScreenModel, InitialSelection, ::testing::Values (
        SelectionCase { "None",            { Present::absent,   Present::absent, Present::absent } },
        SelectionCase { "Vst3Folder",      { Present::asFolder, Present::absent, Present::absent } },
        SelectionCase { "ClapFile",        { Present::absent,   Present::asFile, Present::absent } },
        SelectionCase { "FilesForFolders", { Present::asFile,   Present::absent, Present::asFile } },
        SelectionCase { "ClapAsFolder",    { Present::absent,   Present::asFolder, Present::absent } },
        SelectionCase { "All",             { Present::asFolder, Present::asFile, Present::asFolder } }),
        [] (const auto& param) { return std::string (param.param.label); });

    TEST_F (ScreenModelTest, SelectionLooksInTheConfiguredFolders)
    {
        // The settings file moves VST3 away from the default folder, where a stale bundle sits.
        const auto custom = homeChild ("plugins/vst3");
        writeFile (homeChild ("Music/Quenmoor/PluginManagerSettings.txt"),
                   "<Plugin_Manager_Settings VST3_Path=\"" + custom.getFullPathName() + "\"/>");
        // The stale bundle in the default VST3 folder must be ignored once the settings move VST3.
        // CLAP is not named in the file, so it still looks in its default folder and finds its
        // bundle there.
        ASSERT_TRUE (homeChild (".vst3/QM-505.vst3").createDirectory().wasOk());
        ASSERT_TRUE (homeChild (".clap/QM-505.clap").createDirectory().wasOk());

        makeScreen();

        EXPECT_EQ (state().getInstallFolder (0), custom);
        // The configured folder did not exist before, so the screen has created it.
        EXPECT_TRUE (custom.isDirectory());
        EXPECT_FALSE (state().isFormatSelected (0));
        EXPECT_TRUE (state().isFormatSelected (1));
    }

    TEST_F (ScreenModelTest, WritesANewSettingsFileOnlyIntoAnExistingMakersFolder)
    {
        makeScreen();
        // Destroying the first screen lets the check see everything it wrote, including on its way
        // out.
        screen.reset();
        EXPECT_FALSE (homeChild ("Music").exists());

        ASSERT_TRUE (homeChild ("Music/Quenmoor").createDirectory().wasOk());
        // Once the maker's folder exists, a second screen writes the settings file there and
        // records the default VST3 folder.
        makeScreen();
        const auto settings = juce::XmlDocument::parse (homeChild ("Music/Quenmoor/PluginManagerSettings.txt"));
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getStringAttribute ("VST3_Path"), homeChild (".vst3").getFullPathName());
    }

    //==============================================================================
    TEST_F (ScreenModelTest, HelpLineShowsTheInstallersVersion)
    {
        makeScreen();
        auto& label = state().getHelpLabel();

        EXPECT_EQ (label.getText(), "1.3.0");
        // The empty name is how boundsOf in the layout test tells the help label apart from the
        // buttons.
        EXPECT_EQ (label.getName(), juce::String());
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (label.findColour (juce::Label::textColourId), colorLight2.withAlpha (0.5f));
        EXPECT_TRUE (label.isVisible());
        EXPECT_EQ (label.getParentComponent(), screen.get());
    }

    TEST_F (ScreenModelTest, EveryButtonIsNamedTransparentAndTextless)
    {
        auto& s = makeScreen();
        juce::StringArray names;

        for (auto* child : s.getChildren())
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
            {
                SCOPED_TRACE (b->getName().toStdString());
                names.add (b->getName());
                // Alpha 0 hides each button's own drawing while the button stays visible, so it
                // can still take clicks.
                EXPECT_EQ (b->getAlpha(), 0.0f);
                EXPECT_TRUE (b->getButtonText().isEmpty());
                EXPECT_TRUE (b->isVisible());
            }
        }

        // The list follows the screen's child order, so it also pins the order in which the
        // buttons are added, each format followed by its warning button.
        EXPECT_EQ (names, juce::StringArray ({ "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES",
                                               "VST3", "VST3_WARNING", "CLAP", "CLAP_WARNING", "LV2", "LV2_WARNING",
                                               "INSTALL", "SELECT_ALL" }));
    }

    TEST_F (ScreenModelTest, RegistersItsThemeUntilItIsDestroyed)
    {
        makeScreen();
        EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

        // After the screen goes, the default falls back to a plain LookAndFeel_V4, so the screen's
        // theme does not outlive it.
        screen.reset();
        auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (&fallback), nullptr);
        EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&fallback), nullptr);
    }

    //==============================================================================
    class LeftoverScript : public ScreenTest
    {
    protected:
        // Initialised from folders, which the base class builds first, so the path is ready before
        // any test body runs.
        juce::File tmp = folders.temp.folder;
        juce::File script = tmp.getChildFile ("script.sh");
    };

    TEST_F (LeftoverScript, FileIsDeletedWhenTheScreenGoes)
    {
        writeFile (script, "#!/bin/sh\n");
        const auto neighbour = tmp.getChildFile ("script.sh.bak");
        // A name that merely starts with script.sh must survive, so deletion must match the exact
        // name.
        writeFile (neighbour, "kept");

        makeScreen();
        EXPECT_TRUE (script.existsAsFile());   // only on the way out

        screen.reset();
        EXPECT_FALSE (script.exists());
        EXPECT_TRUE (neighbour.existsAsFile());
    }

    TEST_F (LeftoverScript, FolderOfThatNameStays)
    {
        writeFile (script.getChildFile ("inside"), "kept");

        makeScreen();
        screen.reset();

        EXPECT_TRUE (script.isDirectory());
        EXPECT_TRUE (script.getChildFile ("inside").existsAsFile());
    }

    TEST_F (LeftoverScript, OnlyTheUsersOwnRegularFileGoes)
    {
        // Whatever else has that name in a shared temporary folder is not ours to delete.
        const auto target = homeChild ("target.sh");
        writeFile (target, "#!/bin/sh\n");

        // Each case puts a non-regular entry at the script's path, and none of them may be removed
        // or followed.
        const struct { const char* what; std::function<bool()> make; } cases[] {
            { "link to a file",   [&] { return ::symlink (target.getFullPathName().toRawUTF8(), script.getFullPathName().toRawUTF8()) == 0; } },
            { "dangling link",    [&] { return ::symlink ("/nonexistent/script.sh", script.getFullPathName().toRawUTF8()) == 0; } },
            { "FIFO",             [&] { return ::mkfifo (script.getFullPathName().toRawUTF8(), 0600) == 0; } },
        };

        for (const auto& c : cases)
        {
            // The previous case's entry is unlinked at the end of the loop, so each make starts
            // from a free name.
            ASSERT_TRUE (c.make()) << c.what;

            makeScreen();
            screen.reset();

            struct stat info {};
            // lstat looks at the entry itself rather than at what a link points to, so a removed
            // dangling link is caught too.
            EXPECT_EQ (::lstat (script.getFullPathName().toRawUTF8(), &info), 0) << c.what << " was removed";
            EXPECT_TRUE (target.existsAsFile()) << c.what;
            ::unlink (script.getFullPathName().toRawUTF8());
        }
    }

    TEST_F (LeftoverScript, AnotherUsersFileStays)
    {
        writeFile (script, "#!/bin/sh\n");

        // Only root can give a file away; as anyone else there is no other user's file to make.
        constexpr uid_t nobody = 65534;

        if (::geteuid() != 0 || ::chown (script.getFullPathName().toRawUTF8(), nobody, nobody) != 0)
            GTEST_SKIP() << "cannot make a file owned by another user here";

        makeScreen();
        screen.reset();

        EXPECT_TRUE (script.existsAsFile());
    }
}
