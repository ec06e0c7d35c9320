#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controller/FormatReporter.h"
#include "panels/panel_settings.h"
#include "ui/CustomLookAndFeel.h"
#include "screen/GlobalTables.h"

#include <array>
#include <bitset>
#include <functional>
#include <optional>
#include <vector>

class InstallerController;
class FolderWatch;
class OverlayPanel;
class ShiftKeyWatcher;
class FocusFollower;
class panel_eula;
class panel_support;
class panel_changelog;

/** The plug-in manager screen: product identity, the selection of each format, the
    transparent buttons whose look it paints, and the help line. What is installed where, and
    the install run, are the controller's; the screen shows them and forwards the clicks. */
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            private juce::Timer
{
public:
    /** The user's folders that the screen works in. */
    struct Folders
    {
        FilePath home;     // default install folders and the maker's settings folder
        juce::File temp;   // where a leftover "script.sh" is removed on exit

        /** The home and temporary folders of the user running the program. */
        static Folders ofCurrentUser();
    };

    /** How the disk is read for a format's report, where a test stands in for it. */
    using ReportReader = std::function<FormatReport (const FormatReporter::Inputs&, int format, bool checkBinaries)>;

    MainComponent();
    explicit MainComponent (const Folders&, ReportReader = {});
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&) override;

    void modifierChanged (int modifierIndex, bool isDown);

    /** Calls `action` once no install run is going: at once, or when the run has ended. The
        window closes this way, so that a run is never cut short by the program ending. */
    void whenIdle (std::function<void()> action);

    /** A format that the last install run could not install or remove, and why. */
    struct FormatFailure
    {
        int format;
        juce::String reason;
    };

    /** Reaches the screen's state from the tests; defined there. */
    struct TestAccess;

private:
    friend struct TestAccess;

    /** Every rectangle of the screen, in pixels, for one unit and size. */
    struct Layout
    {
        Layout (float unit, int width, int height);

        std::array<juce::Rectangle<int>, 6> extras;
        juce::Rectangle<int> install, selectAll;
        std::array<juce::Rectangle<int>, numFormats> formats, formatMarks;
        juce::Rectangle<int> helpLine;

        juce::Rectangle<float> topBar, titleBox, logo, formatsRule, extrasRule;
        juce::Point<int> pluginManagerText, installerVersionText, formatsHeading, extrasHeading;
        std::array<juce::Rectangle<float>, 3> gripDots;

        juce::Rectangle<float> installIcon, installWord, runProgressText;
        juce::Rectangle<int> runProgressArea;   // the button and its progress text
        std::array<juce::Rectangle<float>, numFormats> formatText, formatIcon;

        juce::Rectangle<float> outcome, successIcon, failureIcon, failureHeading;
        juce::Rectangle<float> getFailureLine (size_t index) const noexcept;

    private:
        float unit;
    };

    std::bitset<4> modifierState;
    CustomLookAndFeel customLookAndFeel;   // declared before every child so that it outlives them
    float unit = 9.0f;

    juce::String productName;
    juce::String productVersion;
    juce::String platformSuffix;

    std::array<std::unique_ptr<juce::TextButton>, 6> extraButtons;
    std::array<std::unique_ptr<juce::TextButton>, numFormats> formatButtons;

    // Over each row's warning mark, so that hovering it can explain the warning; a click there
    // toggles the row like the rest of it.
    std::array<std::unique_ptr<juce::TextButton>, numFormats> markButtons;
    std::unique_ptr<juce::TextButton> installButton;
    std::unique_ptr<juce::TextButton> selectAllButton;

    std::unique_ptr<panel_eula> eulaPanel;
    std::unique_ptr<panel_support> supportPanel;
    std::unique_ptr<panel_settings> settingsPanel;
    std::unique_ptr<panel_changelog> changelogPanel;

    std::unique_ptr<juce::Label> helpLabel;

    std::array<std::unique_ptr<juce::Drawable>, numFormats> formatIcons;
    std::unique_ptr<juce::Drawable> installIcon;
    std::unique_ptr<juce::Drawable> logo;

    juce::URL productPageUrl;
    juce::URL manualUrl;

    // Where a link goes, the screen's own and the support panel's: the desktop's handler;
    // tests put a recorder here.
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    using FolderChooser = panel_settings::FolderChooser;

    // Finds the chooser a settings panel gets; the desktop's (panel_settings::desktopChooser)
    // when empty, looked for only when the panel opens, as finding it starts a program. Tests
    // hand their own.
    std::function<FolderChooser()> findFolderChooser;

    std::unique_ptr<InstallerController> controller;
    std::unique_ptr<FolderWatch> folderWatch;

    bool uninstallMode = false;
    bool installSucceeded = false;
    std::array<bool, numFormats> formatSelected {};

    // What the install run left to show; empty after a run in which everything succeeded.
    std::vector<FormatFailure> runFailures;
    bool runWasUninstall = false;

    // Recoloured once, so that painting never changes a drawable.
    std::unique_ptr<juce::Drawable> logoOnDark, successIcon, failureIcon;

    juce::File tempFolder;
    std::unique_ptr<ShiftKeyWatcher> shiftKeyWatcher;
    std::vector<std::function<void()>> whenIdleActions;
    std::unique_ptr<FocusFollower> focusFollower;   // the help line explains the focused control too

    Layout getLayout() const { return { unit, getWidth(), getHeight() }; }
    juce::Font getRegularFont() const;

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& name);
    void setTabOrder();

    template <typename Panel, typename... Args>
    Panel& openPanel (std::unique_ptr<Panel>& slot, Args&&... constructorArgs);
    void fitPanel (OverlayPanel&) const;
    void showPanel (OverlayPanel&, const juce::String& opener);
    void openEula();
    void openSupport();
    void openSettings();
    void openChangelog();

    void paintHeader (juce::Graphics&, const Layout&) const;
    void paintResizeGrip (juce::Graphics&, const Layout&) const;
    void paintExtras (juce::Graphics&, const Layout&) const;
    void paintDimmedWhileRunning (juce::Graphics&, const std::function<void()>& paintControls) const;
    void paintInstallButton (juce::Graphics&, const Layout&) const;
    void paintRunProgress (juce::Graphics&, const Layout&) const;

    /** The text under INSTALL while a run goes. */
    juce::String describeRun() const;
    void paintSelectAll (juce::Graphics&, const Layout&) const;
    void paintFormatRow (juce::Graphics&, const Layout&, int format) const;
    static juce::Colour getRowFill (InstallStatus::State, bool isHovered);
    bool isRowHovered (int format) const;
    void paintWarningMark (juce::Graphics&, const Layout&, int format) const;
    void paintSuccess (juce::Graphics&, const Layout&) const;
    void paintFailure (juce::Graphics&, const Layout&) const;

    void enableOtherControls (bool shouldBeEnabled);
    void toggleFormat (int format);
    void selectAllFormats();
    void runInstall();
    void timerCallback() override;
    void finishRun();
    void followShiftKey (bool isDown);

    /** Takes over a folder picked in the settings panel for a format index; anything else
        only repaints. */
    void settingsPathChosen (int format, const juce::String& path);

    /** The callback the settings panel reports each picked folder through. */
    std::function<void (int, juce::String const&)> makeSettingsCallback();

    std::optional<juce::String> getHelpText (const juce::String& buttonName) const;
    void showFocusedHelp (const juce::Component* control);
    juce::String getFormatHelpText (int format) const;

    /** Why hosts may not load the format, as help-line sentences: a folder they do not search,
        another copy they may load instead, a binary this system cannot load. */
    juce::StringArray getFormatWarnings (int format) const;
    static juce::String getMarkName (int format);

    /** A format's report has come from the controller's worker: its row shows it. */
    void reportArrived (int format);

    /** The folder watch has something to tell: the reports are made again. */
    void foldersChanged();
    void watchFolders();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
