#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CustomLookAndFeel.h"
#include "screen/GlobalTables.h"

#include <array>
#include <bitset>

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

    /** The bundle of a format: its install folder's child named product name + extension. */
    juce::File getBundle (int format) const;

    // Read-only views of the screen's state, for tests and tools.
    bool isFormatSelected (int format) const noexcept        { return formatSelected[(size_t) format]; }
    juce::File getInstallFolder (int format) const           { return installFolders[(size_t) format]; }
    bool isUninstallMode() const noexcept                    { return uninstallMode; }
    bool hasInstallRunEnded() const noexcept                 { return installSucceeded; }
    float getUnit() const noexcept                           { return unit; }
    juce::Label& getHelpLabel() const noexcept               { return *helpLabel; }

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

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
