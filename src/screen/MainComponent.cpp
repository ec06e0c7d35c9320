#include "screen/MainComponent.h"

#include "BinaryData.h"
#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "settings/SettingsFile.h"
#include "ui/Palette.h"
#include "ui/UnitGrid.h"

namespace
{
    std::unique_ptr<juce::Drawable> loadIcon (const char* data, int size)
    {
        auto icon = juce::Drawable::createFromImageData (data, (size_t) size);
        icon->replaceColour (juce::Colours::black, colorDark2);
        return icon;
    }
}

MainComponent::MainComponent()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&customLookAndFeel);

    formatIcons[0] = loadIcon (BinaryData::icon_vst3_svg, BinaryData::icon_vst3_svgSize);
    formatIcons[1] = loadIcon (BinaryData::icon_clap_svg, BinaryData::icon_clap_svgSize);
    formatIcons[2] = loadIcon (BinaryData::icon_lv2_svg,  BinaryData::icon_lv2_svgSize);
    installIcon    = loadIcon (BinaryData::icon_install_svg, BinaryData::icon_install_svgSize);
    logo = juce::Drawable::createFromImageData (BinaryData::logo_quenmoor_svg,
                                                (size_t) BinaryData::logo_quenmoor_svgSize);

    platformSuffix = " for Linux";

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (int format = 0; format < numFormats; ++format)
        installFolders[(size_t) format] = home.getChildFile (format_extensions[format]);

    productName = juce::String (ProductInfo::productName).replaceFirstOccurrenceOf ("_", " ");
    productVersion = ProductInfo::productVersion;

    productPageUrl = juce::URL (ProductInfo::productPageUrl);
    manualUrl = juce::URL (ProductInfo::manualUrl);

    settingsFolder = home.getChildFile ("Music/Quenmoor");
    SettingsFile (settingsFolder.getChildFile ("PluginManagerSettings.txt")).loadOrCreate (installFolders);

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i] = makeButton (extra_names[(int) i]);

    for (int format = 0; format < numFormats; ++format)
    {
        formatSelected[(size_t) format] = getBundle (format).exists();
        formatButtons[(size_t) format] = makeButton (format_names[format]);
    }

    installButton = makeButton ("INSTALL");
    selectAllButton = makeButton ("SELECT_ALL");

    helpLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*helpLabel);
    helpLabel->setJustificationType (juce::Justification::centred);
    helpLabel->setColour (juce::Label::textColourId, colorLight2.withAlpha (0.5f));
    helpLabel->setText (ProjectInfo::versionString, juce::dontSendNotification);

    setSize (600, 600);
}

MainComponent::~MainComponent()
{
    // A leftover of older installers; this program never writes it.
    const auto script = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("script.sh");
    if (script.existsAsFile())
        script.deleteFile();
}

std::unique_ptr<juce::TextButton> MainComponent::makeButton (const juce::String& name)
{
    // Every clickable element is an invisible button: it supplies the hit area, the hover and
    // pressed states and a name; paint() draws its look.
    auto button = std::make_unique<juce::TextButton>();
    addAndMakeVisible (*button);
    button->setName (name);
    button->setAlpha (0.0f);
    button->addListener (this);
    return button;
}

juce::File MainComponent::getBundle (int format) const
{
    return installFolders[(size_t) format].getChildFile (productName + format_extensions[format]);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (colorDark1);
}

void MainComponent::resized()
{
    unit = 0.01f * (float) getWidth();
    const UnitGrid grid { unit };

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i]->setBounds (grid.bounds (4.0f + (float) (i / 2) * 17.0f,
                                                 74.0f + (float) (i % 2) * 5.0f, 16.0f, 4.0f));

    installButton->setBounds (grid.bounds (86.0f, 73.5f, 10.0f, 10.0f));
    selectAllButton->setBounds (grid.bounds (77.0f, 22.0f, 19.0f, 5.0f));

    formatButtons[0]->setBounds (grid.bounds (4.0f, 30.0f, 45.0f, 10.0f));
    formatButtons[1]->setBounds (grid.bounds (51.0f, 30.0f, 45.0f, 10.0f));
    formatButtons[2]->setBounds (grid.bounds (4.0f, 42.0f, 45.0f, 10.0f));

    helpLabel->setFont (juce::Font (customLookAndFeel.getFont (0)).withHeight (grid (3.0f)));
    helpLabel->setBounds (grid.bounds (4.0f, 90.0f, 92.0f, 3.0f));
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button*) {}

void MainComponent::buttonStateChanged (juce::Button*) {}

void MainComponent::modifierKeysChanged (const juce::ModifierKeys&) {}

void MainComponent::modifierChanged (int, bool) {}
