#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CustomLookAndFeel.h"
#include "screen/GlobalTables.h"

#include <array>
#include <bitset>
#include <functional>
#include <optional>
#include <vector>

class InstallRun;
class OverlayPanel;
class panel_eula;
class panel_support;
class panel_settings;
class panel_changelog;

/** The plug-in manager screen: product identity, the install folder and selection of each
    format, the transparent buttons whose look it paints, and the help line. */
class MainComponent final : public juce::Component,
                            public juce::Button::Listener
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    void modifierChanged (int modifierIndex, bool isDown);

    /** Takes over a folder picked in the settings panel: "VST3_Path", "CLAP_Path" or
        "LV2_Path" set that format's install folder; any other key only repaints. */
    void settingsPathChosen (const juce::String& key, const juce::String& path);

    /** The callback the settings panel reports each picked folder through. */
    std::function<void (juce::String const&, juce::String const&)> makeSettingsCallback();

    /** A format that the last install run could not install or remove, and why. */
    struct FormatFailure
    {
        int format;
        juce::String reason;
    };

    /** The bundle of a format: its install folder's child named product name + extension. */
    juce::File getBundle (int format) const;

    // Read-only views of the screen's state, for tests and tools.
    bool isFormatSelected (int format) const noexcept        { return formatSelected[(size_t) format]; }
    juce::File getInstallFolder (int format) const           { return installFolders[(size_t) format]; }
    bool isUninstallMode() const noexcept                    { return uninstallMode; }
    bool hasInstallRunEnded() const noexcept                 { return installSucceeded; }
    float getUnit() const noexcept                           { return unit; }
    juce::Label& getHelpLabel() const noexcept               { return *helpLabel; }
    const std::vector<FormatFailure>& getRunFailures() const noexcept { return runFailures; }

    /** The panel object the extras button of that name opened last (shown or closed), or null. */
    OverlayPanel* getPanel (const juce::String& extrasName) const noexcept;

private:
    std::bitset<4> modifierState;
    CustomLookAndFeel customLookAndFeel;   // declared before every child so that it outlives them
    float unit = 9.0f;

    juce::String productName;
    juce::String productVersion;
    juce::String platformSuffix;

    std::array<std::unique_ptr<juce::TextButton>, 6> extraButtons;
    std::array<std::unique_ptr<juce::TextButton>, numFormats> formatButtons;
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
    juce::File settingsFolder;

    bool uninstallMode = false;
    bool installSucceeded = false;
    std::array<bool, numFormats> formatSelected {};
    std::array<juce::File, numFormats> installFolders;

    // What the install run left to show; empty after a run in which everything succeeded.
    std::vector<FormatFailure> runFailures;
    bool runWasUninstall = false;

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& name);
    InstallRun makeRun() const;
    juce::File getSettingsFile() const;

    template <typename Panel, typename... Args>
    Panel& openPanel (std::unique_ptr<Panel>& slot, Args&&... constructorArgs);
    void fitPanel (OverlayPanel&) const;
    void openEula();
    void openSupport();
    void openSettings();
    void openChangelog();

    void paintHeader (juce::Graphics&) const;
    void paintResizeGrip (juce::Graphics&) const;
    void paintExtras (juce::Graphics&) const;
    void paintInstallButton (juce::Graphics&) const;
    void paintSelectAll (juce::Graphics&) const;
    void paintFormatRow (juce::Graphics&, int format) const;
    void paintSuccess (juce::Graphics&) const;
    void paintFailure (juce::Graphics&) const;
    void drawRecolouredInstallIcon (juce::Graphics&, juce::Rectangle<float> area, juce::Colour) const;

    void toggleFormat (int format);
    void selectAllFormats();
    void runInstall();

    std::optional<juce::String> getHelpText (const juce::String& buttonName) const;
    juce::String getFormatHelpText (int format) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
