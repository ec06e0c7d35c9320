#include "ScreenFixture.h"

#include "../panels/PanelTestSupport.h"
#include "ProductInfo.h"

#include "install/BundleLock.h"
#include "install/StagingArea.h"
#include "screen/ShiftKeyWatcher.h"
#include "ui/Palette.h"

#include <algorithm>
#include <csignal>
#include <iterator>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
    const juce::StringArray formatNames { "VST3", "CLAP", "LV2" };

    std::array<bool, 3> selection (const MainComponent::TestAccess& screen)
    {
        return { screen.isFormatSelected (0), screen.isFormatSelected (1), screen.isFormatSelected (2) };
    }

    /** Makes every file write beyond `bytes` fail, as on a full disk; root is not exempt. */
    class FileSizeLimit final
    {
    public:
        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit { bytes, previous.rlim_max };
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

class ScreenActionsTest : public ScreenTest
{
protected:
    void expectRunEndedWithButtonsHidden()
    {
        EXPECT_TRUE (state().hasInstallRunEnded());

        for (auto name : { "VST3", "CLAP", "LV2", "SELECT_ALL", "INSTALL" })
            EXPECT_FALSE (button (name).isVisible()) << name;

        for (auto name : { "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES" })
            EXPECT_TRUE (button (name).isVisible()) << name;

        EXPECT_EQ (selection (state()), (std::array<bool, 3> {}));
    }
};

//==============================================================================
TEST_F (ScreenActionsTest, FormatClicksToggleAndSelectAllOnlySets)
{
    makeScreen();
    EXPECT_EQ (selection (state()), (std::array<bool, 3> {}));

    struct Step { const char* click; std::array<bool, 3> after; };
    const Step steps[] {
        { "CLAP",       { false, true,  false } },
        { "VST3",       { true,  true,  false } },
        { "CLAP",       { true,  false, false } },
        { "SELECT_ALL", { true,  true,  true } },
        { "SELECT_ALL", { true,  true,  true } },
        { "LV2",        { true,  true,  false } },
        { "LV2",        { true,  true,  true } },
    };

    for (const auto& step : steps)
    {
        click (step.click);
        EXPECT_EQ (selection (state()), step.after) << "after " << step.click;
    }

    EXPECT_FALSE (state().hasInstallRunEnded());
}

//==============================================================================
namespace
{
    /** Everything a click on the window can change, compared whole: a button that did another
        one's action differs in more than the one thing its own action changes. */
    struct Observation
    {
        juce::StringArray links;                      // handed to the desktop, in order
        juce::StringArray choosers;                   // folder choosers shown, by title
        juce::StringArray shownPanels;                // by the extras button that opens each
        std::array<bool, 3> selected {};
        std::array<juce::String, 3> bundles;          // the VST3 bundle's version, "present", or "" when absent
        std::array<juce::String, 3> folders;          // the install folders in use, from the home folder
        std::array<juce::String, 3> savedFolders;     // as the settings file holds them
        bool runEnded = false;

        std::string describe() const
        {
            const auto list = [] (const auto& items)
            {
                juce::StringArray texts;

                for (const auto& item : items)
                    texts.add (juce::String (item));

                return "[" + texts.joinIntoString (" | ") + "]";
            };

            const std::array<juce::String, 3> selection { juce::String ((int) selected[0]), juce::String ((int) selected[1]),
                                                          juce::String ((int) selected[2]) };
            return ("links "          + list (links)
                  + "\nchoosers "    + list (choosers)
                  + "\npanels "      + list (shownPanels)
                  + "\nselected "    + list (selection)
                  + "\nbundles "     + list (bundles)
                  + "\nfolders "     + list (folders)
                  + "\nsaved "       + list (savedFolders)
                  + "\nrun ended "   + juce::String ((int) runEnded)).toStdString();
        }
    };

    /** The screen every case starts from: an older VST3 bundle installed, so selected; nothing
        else installed; the default folders, and no settings file (the home has no maker's
        folder to write one in at the start). */
    Observation freshScreen()
    {
        Observation o;
        o.selected = { true, false, false };
        o.bundles = { "0.9.0", "", "" };
        o.folders = { ".vst3", ".clap", ".lv2" };
        o.savedFolders = { "no file", "no file", "no file" };
        return o;
    }

    /** The folder the stand-in chooser picks, whichever row asked. */
    const char* const pickedFolder = "picked";

    /** One row of the window's dispatch: what clicking these buttons in turn changes, from
        the fresh screen. A name reaches the panel on top when one is shown; "Shift+" holds
        Shift at the click. */
    struct DispatchCase
    {
        const char* name;
        std::vector<const char*> clicks;
        void (*change) (Observation&);
    };

    void PrintTo (const DispatchCase& c, std::ostream* os) { *os << c.name; }

    juce::String mailLink()
    {
        return panel_support::buildMailLink (ProductInfo::productName, ProductInfo::productVersion,
                                             juce::SystemStats::getOperatingSystemName(),
                                             juce::SystemStats::getDeviceDescription(),
                                             juce::SystemStats::getCpuModel());
    }

    const DispatchCase dispatchCases[] {
        // The extras: a link for the two that open the browser, their panel for the others.
        { "WEBSITE",            { "WEBSITE" },               [] (Observation& o) { o.links = { ProductInfo::productPageUrl }; } },
        { "MANUAL",             { "MANUAL" },                [] (Observation& o) { o.links = { ProductInfo::manualUrl }; } },
        { "EULA",               { "EULA" },                  [] (Observation& o) { o.shownPanels = { "EULA" }; } },
        { "SUPPORT",            { "SUPPORT" },               [] (Observation& o) { o.shownPanels = { "SUPPORT" }; } },
        { "SETTINGS",           { "SETTINGS" },              [] (Observation& o) { o.shownPanels = { "SETTINGS" }; } },
        { "CHANGES",            { "CHANGES" },               [] (Observation& o) { o.shownPanels = { "CHANGES" }; } },

        // Each panel's controls.
        { "EULA_X",             { "EULA", "X" },             [] (Observation&) {} },
        { "SUPPORT_X",          { "SUPPORT", "X" },          [] (Observation&) {} },
        { "SETTINGS_X",         { "SETTINGS", "X" },         [] (Observation&) {} },
        { "CHANGES_X",          { "CHANGES", "X" },          [] (Observation&) {} },
        { "SUPPORT_DISCORD",    { "SUPPORT", "DISCORD" },    [] (Observation& o) { o.shownPanels = { "SUPPORT" }; o.links = { ProductInfo::chatInviteUrl }; } },
        { "SUPPORT_MAIL",       { "SUPPORT", "MAIL" },       [] (Observation& o) { o.shownPanels = { "SUPPORT" }; o.links = { mailLink() }; } },
        { "SETTINGS_BROWSE0",   { "SETTINGS", "BROWSE0" },   [] (Observation& o)
          {
              o.shownPanels = { "SETTINGS" };
              o.choosers = { "Choose the VST3 install folder" };
              o.folders[0] = pickedFolder;
              o.savedFolders = o.folders;   // a picked folder makes the file, with the others in use
              o.bundles[0] = "";              // the older bundle is not in the picked folder
          } },
        { "SETTINGS_BROWSE1",   { "SETTINGS", "BROWSE1" },   [] (Observation& o)
          {
              o.shownPanels = { "SETTINGS" };
              o.choosers = { "Choose the CLAP install folder" };
              o.folders[1] = pickedFolder;
              o.savedFolders = o.folders;   // a picked folder makes the file, with the others in use
          } },
        { "SETTINGS_BROWSE2",   { "SETTINGS", "BROWSE2" },   [] (Observation& o)
          {
              o.shownPanels = { "SETTINGS" };
              o.choosers = { "Choose the LV2 install folder" };
              o.folders[2] = pickedFolder;
              o.savedFolders = o.folders;   // a picked folder makes the file, with the others in use
          } },

        // The formats, by their rows and by their warning marks, and SELECT ALL.
        { "VST3",               { "VST3" },                  [] (Observation& o) { o.selected = { false, false, false }; } },
        { "CLAP",               { "CLAP" },                  [] (Observation& o) { o.selected = { true, true, false }; } },
        { "LV2",                { "LV2" },                   [] (Observation& o) { o.selected = { true, false, true }; } },
        { "VST3_WARNING",       { "VST3_WARNING" },          [] (Observation& o) { o.selected = { false, false, false }; } },
        { "CLAP_WARNING",       { "CLAP_WARNING" },          [] (Observation& o) { o.selected = { true, true, false }; } },
        { "LV2_WARNING",        { "LV2_WARNING" },           [] (Observation& o) { o.selected = { true, false, true }; } },
        { "SELECT_ALL",         { "SELECT_ALL" },            [] (Observation& o) { o.selected = { true, true, true }; } },

        // INSTALL updates and installs what is selected; with Shift it removes it.
        { "CLAP_INSTALL",       { "CLAP", "INSTALL" },       [] (Observation& o)
          {
              o.selected = {};
              o.bundles = { ProductInfo::productVersion, "present", "" };
              o.runEnded = true;
          } },
        { "CLAP_Shift_INSTALL", { "CLAP", "Shift+INSTALL" }, [] (Observation& o)
          {
              o.selected = {};
              o.bundles = { "", "", "" };
              o.runEnded = true;
          } },
    };
}

/** The window's dispatch, one case per test: every button of the screen and of its panels. */
class ScreenDispatchTest : public ScreenTest,
                           public ::testing::WithParamInterface<DispatchCase>
{
protected:
    juce::StringArray links, choosers;

    void SetUp() override
    {
        writeVst3Bundle (homeChild (".vst3"), "0.9.0");
        ASSERT_TRUE (homeChild (pickedFolder).createDirectory().wasOk());
        makeScreen();

        state().setLinkOpener ([this] (const juce::URL& url) { links.add (url.toString (true)); });
        state().setFolderChooser ([this] (const juce::String& title, const juce::File&, std::function<void (const juce::File&)> onClosed)
        {
            choosers.add (title);
            onClosed (homeChild (pickedFolder));
        });
    }

    /** The panel shown on top, if any. */
    OverlayPanel* getShownPanel() const
    {
        OverlayPanel* shown = nullptr;

        for (auto* child : screen->getChildren())
            if (auto* panel = dynamic_cast<OverlayPanel*> (child); panel != nullptr && panel->isVisible())
                shown = panel;

        return shown;
    }

    void clickInTurn (juce::String name)
    {
        const juce::String shiftPrefix { "Shift+" };
        const auto shift = name.startsWith (shiftPrefix);

        if (shift)
            name = name.substring (shiftPrefix.length());

        const HeldKeys keys { shift ? juce::ModifierKeys::shiftModifier : 0 };
        screen->modifierKeysChanged (juce::ModifierKeys::currentModifiers);

        // As a user clicks: pressed and released on the button, which tells its listener.
        juce::Component& parent = getShownPanel() != nullptr ? static_cast<juce::Component&> (*getShownPanel()) : *screen;
        auto* target = panel_test::findButton (parent, name);
        ASSERT_NE (target, nullptr) << "no button " << name << " on " << parent.getName();
        panel_test::click (*target);

        if (name == "INSTALL")
            state().waitForRun();
    }

    juce::String fromHome (const FilePath& path) const
    {
        return path.isEmpty() ? juce::String() : path.toFile().getRelativePathFrom (folders.home.folder);
    }

    Observation observe() const
    {
        Observation o;
        o.links = links;
        o.choosers = choosers;
        o.runEnded = state().hasInstallRunEnded();

        for (auto name : { "EULA", "SUPPORT", "SETTINGS", "CHANGES" })
            if (auto* panel = state().getPanel (name); panel != nullptr && panel->getParentComponent() == screen.get() && panel->isVisible())
                o.shownPanels.add (name);

        const auto saved = SettingsFile (SettingsFile::fileIn (SettingsFile::folderIn (folders.home.folder))).read();

        for (int format = 0; format < 3; ++format)
        {
            const auto index = (size_t) format;
            o.selected[index] = state().isFormatSelected (format);
            o.folders[index] = fromHome (state().getInstallFolder (format));
            o.savedFolders[index] = saved != nullptr ? fromHome (SettingsFile::folderFrom (*saved, format)) : "no file";

            const auto bundle = state().getBundle (format);
            const auto moduleInfo = bundle.getChildFile ("Contents/Resources/moduleinfo.json");

            if (moduleInfo.existsAsFile())
                o.bundles[index] = moduleInfo.loadFileAsString().fromFirstOccurrenceOf ("\"Version\": \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            else if (bundle.exists())
                o.bundles[index] = "present";
        }

        return o;
    }
};

TEST_P (ScreenDispatchTest, DoesWhatItsNameSays)
{
    ASSERT_EQ (observe().describe(), freshScreen().describe()) << "the screen every case starts from";

    for (const auto* name : GetParam().clicks)
        clickInTurn (name);

    auto expected = freshScreen();
    GetParam().change (expected);
    EXPECT_EQ (observe().describe(), expected.describe());
}

INSTANTIATE_TEST_SUITE_P (EveryButton, ScreenDispatchTest, ::testing::ValuesIn (dispatchCases),
                          [] (const ::testing::TestParamInfo<DispatchCase>& each) { return std::string (each.param.name); });

TEST_F (ScreenActionsTest, TheDispatchTableClicksEveryButton)
{
    // A button added to the screen or to a panel needs its row in the table above.
    makeScreen();
    std::set<juce::String> buttons, clicked;

    const auto collect = [&buttons] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr)
                buttons.insert (child->getName());
    };

    collect (*screen);

    for (auto extra : { "EULA", "SUPPORT", "SETTINGS", "CHANGES" })
    {
        click (extra);
        ASSERT_NE (state().getPanel (extra), nullptr) << extra;
        collect (*state().getPanel (extra));
        state().getPanel (extra)->closePanel();
    }

    for (const auto& c : dispatchCases)
        for (const auto* name : c.clicks)
            clicked.insert (juce::String (name).fromLastOccurrenceOf ("+", false, false));

    std::vector<juce::String> missing;
    std::set_difference (buttons.begin(), buttons.end(), clicked.begin(), clicked.end(), std::back_inserter (missing));
    EXPECT_EQ (juce::StringArray (missing.data(), (int) missing.size()).joinIntoString (", "), "");
    EXPECT_GE (buttons.size(), 20u) << "the screen's fourteen names and the panels' six";
}

TEST_F (ScreenActionsTest, WebsiteIsTheProductsPageAndManualItsManual)
{
    // The dispatch hands these two on; here, that each is the page its button names.
    const juce::URL productPage { ProductInfo::productPageUrl }, manual { ProductInfo::manualUrl };
    EXPECT_EQ (productPage.getSubPath(), "collections/software/products/qmXXX-qm505");
    EXPECT_EQ (manual.getSubPath(), "manuals/QM505_Manual.pdf");

    for (const auto& url : { productPage, manual })
        EXPECT_TRUE (url.toString (false).startsWith ("https://")) << url.toString (false);
}

TEST_F (ScreenActionsTest, InstalledBundlesStartSelected)
{
    writeVst3Bundle (homeChild (".vst3"), "1.0.0");
    writeFile (homeChild (".lv2/QM-505.lv2"), "a plain file still counts");
    makeScreen();
    EXPECT_EQ (selection (state()), (std::array<bool, 3> { true, false, true }));
}

//==============================================================================
TEST_F (ScreenActionsTest, WhileARunWaitsTheButtonSaysSoAndOtherClicksAreIgnored)
{
    // Another copy of the installer holds the VST3 bundle: the run waits, and the window with it.
    ASSERT_TRUE (homeChild (".vst3").createDirectory().wasOk());
    std::optional<BundleLock> otherCopy;
    otherCopy.emplace (StagingArea { homeChild (".vst3"), "QM-505.vst3" }.getLockFile());
    ASSERT_EQ (otherCopy->acquire (0), BundleLock::Outcome::acquired);

    makeScreen();
    screen->setSize (600, 600);
    const auto orangePixelsInProgressText = [this]
    {
        const auto image = paintScreen();
        const auto area = state().getRunProgressText().getSmallestIntegerContainer();
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) == colorHighlight4 ? 1 : 0;

        return count;
    };

    EXPECT_EQ (orangePixelsInProgressText(), 0);
    click ("VST3");

    // Inside the EULA face, left of its word.
    const auto eulaFace = [this] { return paintScreen().getPixelAt (button ("EULA").getX() + 4, button ("EULA").getY() + 4); };
    const auto faceBefore = eulaFace();
    click ("INSTALL");
    ASSERT_TRUE (state().isRunning()) << "the click only starts the run";

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (orangePixelsInProgressText() == 0 && juce::Time::getMillisecondCounter() < deadline)
        state().checkRun();

    // Only wholly covered pixels carry the exact colour: JUCE 8's thinner text has about ten.
    EXPECT_GT (orangePixelsInProgressText(), 5) << "WAITING FOR ANOTHER COPY, in orange";

    // What takes no click looks it: dimmed, and out of the pointer's and the keyboard's way.
    EXPECT_LT (eulaFace().getBrightness(), faceBefore.getBrightness() * 0.6f) << eulaFace().toDisplayString (true);

    for (auto name : { "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES", "VST3", "CLAP", "LV2", "SELECT_ALL" })
        EXPECT_FALSE (button (name).isEnabled()) << name;

    click ("SELECT_ALL");
    click ("CLAP");
    click ("SETTINGS");
    EXPECT_EQ (selection (state()), (std::array<bool, 3> { false, false, false })) << "clicks are ignored during the run";
    EXPECT_EQ (state().getPanel ("SETTINGS"), nullptr);
    click ("INSTALL");
    EXPECT_FALSE (state().hasInstallRunEnded());

    // Closing the window now waits for the run's end, and the window says so.
    EXPECT_EQ (state().describeRun(), "WAITING FOR ANOTHER COPY");
    auto closed = false;
    screen->whenIdle ([&closed] { closed = true; });
    EXPECT_FALSE (closed);
    EXPECT_EQ (state().describeRun(), "CLOSING AFTER INSTALL 0%");

    otherCopy.reset();
    state().waitForRun();
    EXPECT_TRUE (closed);
    EXPECT_EQ (eulaFace(), faceBefore) << "the extras take clicks again";
    EXPECT_TRUE (button ("EULA").isEnabled());
    EXPECT_TRUE (state().getRunFailures().empty());
    EXPECT_TRUE (homeChild (".vst3/QM-505.vst3").isDirectory());
    EXPECT_FALSE (homeChild (".clap/QM-505.clap").exists());
    expectRunEndedWithButtonsHidden();
}

TEST_F (ScreenActionsTest, InstallCreatesMissingFoldersAndBundles)
{
    makeScreen();
    click ("SELECT_ALL");
    clickInstallAndWait();

    EXPECT_TRUE (homeChild (".vst3/QM-505.vst3/Contents/Resources/moduleinfo.json").existsAsFile());
    EXPECT_TRUE (homeChild (".clap/QM-505.clap").existsAsFile());
    EXPECT_TRUE (homeChild (".lv2/QM-505.lv2").isDirectory());
    EXPECT_TRUE (state().getRunFailures().empty());
    expectRunEndedWithButtonsHidden();
}

TEST_F (ScreenActionsTest, InstallReplacesTheWholeOldBundle)
{
    const auto bundle = writeVst3Bundle (homeChild (".vst3"), "0.9.0");
    writeFile (bundle.getChildFile ("Contents/leftover.txt"), "from an older version");
    makeScreen();
    ASSERT_TRUE (state().isFormatSelected (0));

    clickInstallAndWait();

    EXPECT_FALSE (bundle.getChildFile ("Contents/leftover.txt").exists());
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/moduleinfo.json")
                     .loadFileAsString().contains ("\"1.0.0\""));
    EXPECT_TRUE (state().getRunFailures().empty());
}

TEST_F (ScreenActionsTest, InstallWithNothingSelectedStillEndsTheRun)
{
    writeVst3Bundle (homeChild (".vst3"), "0.9.0");
    makeScreen();
    click ("VST3");   // deselect the installed one

    clickInstallAndWait();

    EXPECT_TRUE (homeChild (".vst3/QM-505.vst3/Contents/Resources/moduleinfo.json")
                     .loadFileAsString().contains ("0.9.0"));
    EXPECT_FALSE (homeChild (".clap").exists());
    EXPECT_TRUE (state().getRunFailures().empty());
    expectRunEndedWithButtonsHidden();
}

TEST_F (ScreenActionsTest, ShiftMakesTheRunRemoveSelectedBundlesOnly)
{
    const auto vst3 = writeVst3Bundle (homeChild (".vst3"), "1.0.0");
    writeFile (homeChild (".clap/QM-505.clap"), "plug-in");
    makeScreen();
    click ("CLAP");   // keep CLAP; LV2 is selected but not installed
    click ("LV2");

    screen->modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    ASSERT_TRUE (state().isUninstallMode());

    {
        const HeldKeys shift { juce::ModifierKeys::shiftModifier };   // still held at the click
        clickInstallAndWait();
    }

    EXPECT_FALSE (vst3.exists());
    EXPECT_TRUE (homeChild (".clap/QM-505.clap").existsAsFile());
    EXPECT_FALSE (homeChild (".lv2").exists());   // nothing extracted
    EXPECT_TRUE (state().getRunFailures().empty());
    expectRunEndedWithButtonsHidden();
}

TEST_F (ScreenActionsTest, FailedFormatIsReportedAndOthersStillDone)
{
    writeFile (homeChild ("not-a-folder"), "a regular file where the CLAP folder should be");
    makeScreen();
    state().settingsPathChosen (1, homeChild ("not-a-folder").getFullPathName());
    click ("VST3");
    click ("CLAP");

    clickInstallAndWait();

    ASSERT_EQ (state().getRunFailures().size(), 1u);
    EXPECT_EQ (state().getRunFailures()[0].format, 1);
    EXPECT_TRUE (state().getRunFailures()[0].reason.isNotEmpty());
    EXPECT_TRUE (homeChild (".vst3/QM-505.vst3").isDirectory());
    EXPECT_TRUE (homeChild ("not-a-folder").existsAsFile());
    expectRunEndedWithButtonsHidden();
}

TEST_F (ScreenActionsTest, InstallThatRunsOutOfSpaceKeepsTheOldBundleWhole)
{
    const auto bundle = writeVst3Bundle (homeChild (".vst3"), "0.9.0");
    writeFile (bundle.getChildFile ("Contents/x86_64-linux/QM-505.so"), "old binary");
    makeScreen();

    {
        // Larger than the old bundle's files, smaller than the new plug-in binary.
        const FileSizeLimit limit { 4096 };
        clickInstallAndWait();
    }

    ASSERT_EQ (state().getRunFailures().size(), 1u);
    EXPECT_EQ (state().getRunFailures()[0].format, 0);
    EXPECT_EQ (bundle.getChildFile ("Contents/x86_64-linux/QM-505.so").loadFileAsString(), juce::String ("old binary"));
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString().contains ("0.9.0"));
    EXPECT_EQ (bundle.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "nothing staged is left beside the bundle";
}

TEST_F (ScreenActionsTest, AFifoAtTheLockNameHoldsUpNeitherTheStartNorTheInstall)
{
    // A killed run's staging folder makes the start try the lock too.
    writeFile (homeChild (".vst3/.QM-505.vst3.staging/bundle/partial"), "left by a killed run");
    const auto lock = homeChild (".vst3/.QM-505.vst3.lock");
    ASSERT_EQ (::mkfifo (lock.getFullPathName().toRawUTF8(), 0666), 0);

    makeScreen();
    click ("VST3");
    clickInstallAndWait();

    ASSERT_EQ (state().getRunFailures().size(), 1u);
    EXPECT_EQ (state().getRunFailures()[0].reason, "the lock file " + lock.getFullPathName() + " is not a regular file; remove it");
    expectRunEndedWithButtonsHidden();
}

//==============================================================================
TEST_F (ScreenActionsTest, OnlyShiftSwitchesUninstallMode)
{
    makeScreen();

    struct Step { int flags; bool uninstall; };
    const Step steps[] {
        { juce::ModifierKeys::ctrlModifier,                               false },
        { juce::ModifierKeys::altModifier,                                false },
        { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, false },
        { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, true },
        { juce::ModifierKeys::shiftModifier,                              true },   // Alt up
        { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier, true },
        { 0,                                                              false },
    };

    for (const auto& step : steps)
    {
        screen->modifierKeysChanged (juce::ModifierKeys (step.flags));
        EXPECT_EQ (state().isUninstallMode(), step.uninstall) << "flags " << step.flags;
    }
}

TEST_F (ScreenActionsTest, TheKeysOfTheClickItselfDecideBetweenInstallAndRemove)
{
    // The word may be stale (Shift released while the window did not have the keyboard, or
    // pressed elsewhere); the click removes only when Shift is down at the click.
    const struct { bool wordSaysUninstall; bool shiftAtClick; } cases[] {
        { false, false }, { true, false }, { false, true }, { true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("word ") + (c.wordSaysUninstall ? "UNINSTALL" : "INSTALL")
                      + ", Shift at the click " + (c.shiftAtClick ? "down" : "up"));
        const auto bundle = writeVst3Bundle (homeChild (".vst3"), "0.9.0");
        makeScreen();
        ASSERT_TRUE (state().isFormatSelected (0));

        screen->modifierKeysChanged (juce::ModifierKeys (c.wordSaysUninstall ? juce::ModifierKeys::shiftModifier : 0));

        {
            const HeldKeys keys { c.shiftAtClick ? juce::ModifierKeys::shiftModifier : 0 };
            clickInstallAndWait();
        }

        if (c.shiftAtClick)
            EXPECT_FALSE (bundle.exists());
        else
            EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString().contains ("\"1.0.0\""));

        EXPECT_EQ (state().isUninstallMode(), c.shiftAtClick) << "the word names what was done";
        EXPECT_TRUE (state().getRunFailures().empty());
        screen.reset();
        bundle.deleteRecursively();
    }
}

TEST_F (ScreenActionsTest, PointerEnteringShowsTheRealShiftState)
{
    makeScreen();
    PointerDriver pointer { *screen };
    const juce::Point<int> outside { -1, -1 }, inside { 300, 100 };
    const auto pressShift = [&] (bool down) { screen->modifierKeysChanged (juce::ModifierKeys (down ? juce::ModifierKeys::shiftModifier : 0)); };

    pointer.moveTo (inside);
    pressShift (true);
    ASSERT_TRUE (state().isUninstallMode());

    // Out, Shift released where the window does not hear it, and back in.
    pointer.moveTo (outside);
    pointer.moveTo (inside);
    EXPECT_FALSE (state().isUninstallMode());

    // Pressing Shift again is still seen as a change.
    pressShift (true);
    EXPECT_TRUE (state().isUninstallMode());
    pressShift (false);
    EXPECT_FALSE (state().isUninstallMode());

    // Shift pressed elsewhere, then straight onto INSTALL with it held.
    pointer.moveTo (outside);
    {
        const HeldKeys shift { juce::ModifierKeys::shiftModifier };
        pointer.moveOnto (button ("INSTALL"));
    }
    EXPECT_TRUE (state().isUninstallMode());

    // Releasing it now is heard again.
    pressShift (false);
    EXPECT_FALSE (state().isUninstallMode());
}

TEST_F (ScreenActionsTest, WindowGainingFocusAsksTheDisplayForShift)
{
    // Nothing holds Shift on the test display, so the server says it is up.
    ASSERT_FALSE (ShiftKeyWatcher::isShiftDownNow());

    makeScreen();
    juce::Component window;
    window.setWantsKeyboardFocus (true);
    window.setSize (600, 600);
    window.addAndMakeVisible (*screen);
    PointerDriver pointer { window };

    screen->modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    ASSERT_TRUE (state().isUninstallMode());

    // As when the display reports that the window got the keyboard; focus is announced later.
    window.getPeer()->handleFocusGain();
    dispatchPendingMessages();

    EXPECT_TRUE (window.hasKeyboardFocus (true));
    EXPECT_FALSE (state().isUninstallMode());
    window.removeChildComponent (screen.get());
}

TEST_F (ScreenActionsTest, SettingsCallbackSetsTheFormatsFolder)
{
    makeScreen();
    const auto callback = state().makeSettingsCallback();
    const auto defaults = std::array<FilePath, 3> { homeChild (".vst3"), homeChild (".clap"), homeChild (".lv2") };
    const auto elsewhere = homeChild ("elsewhere").getFullPathName();

    callback (3, elsewhere);                   // no such format
    callback (-1, elsewhere);
    callback (0, "relative/folder");           // not a folder a chooser hands out

    for (int format = 0; format < 3; ++format)
        EXPECT_EQ (state().getInstallFolder (format), defaults[(size_t) format]) << formatNames[format];

    callback (2, elsewhere);
    EXPECT_EQ (state().getInstallFolder (2), juce::File (elsewhere));
    EXPECT_EQ (state().getInstallFolder (0), defaults[0]);
    EXPECT_FALSE (state().isFormatSelected (2));   // the selection is not recomputed

    // The next run uses the new folder.
    click ("LV2");
    clickInstallAndWait();
    EXPECT_TRUE (homeChild ("elsewhere/QM-505.lv2").isDirectory());
    EXPECT_FALSE (homeChild (".lv2").exists());
}
