#include "screen/MainComponent.h"

#include "BinaryData.h"
#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "install/InstallRun.h"
#include "panels/panel_changelog.h"
#include "panels/panel_eula.h"
#include "panels/panel_support.h"
#include "resources/LicenceText.h"
#include "screen/InstallStatus.h"
#include "settings/SettingsFile.h"
#include "settings/panel_settings.h"
#include "ui/Palette.h"
#include "ui/TransparentButton.h"
#include "ui/UnitGrid.h"

#include <algorithm>
#include <utility>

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
        installFolders[(size_t) format] = Formats::get (format).getDefaultFolder (home);

    productName = juce::String (ProductInfo::productName).replaceFirstOccurrenceOf ("_", " ");
    productVersion = ProductInfo::productVersion;

    productPageUrl = juce::URL (ProductInfo::productPageUrl);
    manualUrl = juce::URL (ProductInfo::manualUrl);

    settingsFolder = SettingsFile::folderIn (home);
    SettingsFile (getSettingsFile()).loadOrCreate (installFolders);

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i] = makeButton (extra_names[(int) i]);

    // A run that was killed may have left a staging folder, or the previous bundle moved aside:
    // tidy up before the selection looks at what is installed.
    makeRun().cleanUpInterruptedRuns();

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
    return makeTransparentButton (*this, *this, name);
}

juce::File MainComponent::getSettingsFile() const
{
    return SettingsFile::fileIn (settingsFolder);
}

juce::File MainComponent::getBundle (int format) const
{
    return makeRun().getBundle (format);
}

InstallRun MainComponent::makeRun() const
{
    return InstallRun { installFolders };
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (colorDark1);
    g.setColour (colorHighlight2);
    g.fillRect (UnitGrid { unit }.area (0.0f, 0.0f, 100.0f, 1.0f));

    paintResizeGrip (g);
    g.setFont (juce::Font (customLookAndFeel.getFont (0)));
    paintHeader (g);
    paintExtras (g);
    paintInstallButton (g);

    if (installSucceeded)
    {
        if (runFailures.empty())
            paintSuccess (g);
        else
            paintFailure (g);

        return;
    }

    paintSelectAll (g);

    for (int format = 0; format < numFormats; ++format)
        paintFormatRow (g, format);
}

void MainComponent::paintResizeGrip (juce::Graphics& g) const
{
    const UnitGrid grid { unit };
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> dot { grid (1.0f), grid (1.0f) };

    g.setColour (colorLight2.withAlpha (0.5f));

    for (const auto offset : { juce::Point<float> { 1.5f, 1.5f }, { 1.5f, 3.5f }, { 3.5f, 1.5f } })
        g.fillEllipse (dot.withCentre ({ w - grid (offset.x), h - grid (offset.y) }));
}

void MainComponent::paintHeader (juce::Graphics& g) const
{
    const UnitGrid grid { unit };
    const auto titleBox = grid.area (4.0f, 8.0f, 0.0f, 12.0f).withWidth ((float) getWidth());

    g.setColour (colorLight2);
    g.setFont (grid (9.0f));
    g.drawText (productName.toUpperCase(), titleBox, juce::Justification::topLeft);

    g.setFont (grid (4.0f));
    g.setColour (colorLight2.withAlpha (0.5f));
    g.drawText ("Version " + productVersion + platformSuffix, titleBox, juce::Justification::bottomLeft);

    // The logo artwork is black; it is shown light on the dark header.
    logo->replaceColour (juce::Colours::black, colorLight1);
    logo->drawWithin (g, grid.area (4.0f, 2.5f, 26.7f, 3.7f),
                      juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    logo->replaceColour (colorLight1, juce::Colours::black);

    g.setFont (grid (3.0f));
    g.drawSingleLineText ("PLUGIN MANAGER", (int) grid (75.0f), (int) grid (4.0f));
    g.setFont (grid (2.0f));
    g.drawSingleLineText ("v" + juce::String (ProjectInfo::versionString), (int) grid (75.0f), (int) grid (6.0f));

    g.setColour (colorLight2);
    g.setFont (grid (4.0f));
    g.drawSingleLineText ("FORMATS", (int) grid (4.0f), (int) grid (26.0f));
    g.fillRect (grid.area (4.0f, 27.5f, 92.0f, 0.25f));
    g.drawSingleLineText ("EXTRAS", (int) grid (4.0f), (int) grid (70.0f));
    g.fillRect (grid.area (4.0f, 71.5f, 92.0f, 0.25f));
}

namespace
{
    /** How far, in units, the word under INSTALL may reach beyond the button on each side. */
    constexpr float installWordOverhang = 2.0f;

    // The face of the extras and of INSTALL: green while pressed, brighter under the pointer.
    juce::Colour getButtonFill (const juce::Button& button)
    {
        if (button.isMouseButtonDown())
            return colorHighlight1;

        return colorLight2.withAlpha (button.isMouseOver() ? 0.75f : 0.5f);
    }
}

void MainComponent::paintExtras (juce::Graphics& g) const
{
    const UnitGrid grid { unit };
    g.setFont (grid (2.25f));

    for (size_t i = 0; i < extraButtons.size(); ++i)
    {
        const auto& button = *extraButtons[i];
        const auto area = button.getBounds().toFloat();

        g.setColour (getButtonFill (button));
        g.fillRoundedRectangle (area, grid (0.5f));
        g.setColour (colorDark1);
        g.drawText (extra_names[(int) i], area, juce::Justification::centred);
    }
}

void MainComponent::paintInstallButton (juce::Graphics& g) const
{
    const UnitGrid grid { unit };
    const auto area = installButton->getBounds().toFloat();

    g.setColour (getButtonFill (*installButton));
    g.fillRoundedRectangle (area, grid (1.0f));
    installIcon->drawWithin (g, area.reduced (grid (1.5f)), juce::RectanglePlacement::centred, 1.0f);

    // The word sits just below the button, centred on it. Its box is a little wider than the
    // button so that "UNINSTALL" reads in full instead of ending in an ellipsis.
    g.setColour (colorLight2);
    g.drawText (uninstallMode ? "UNINSTALL" : "INSTALL",
                area.translated (0.0f, grid (3.5f)).expanded (grid (installWordOverhang), 0.0f),
                juce::Justification::centredBottom);
}

void MainComponent::paintSelectAll (juce::Graphics& g) const
{
    const UnitGrid grid { unit };
    const auto area = selectAllButton->getBounds().toFloat();
    const auto isDown = selectAllButton->isMouseButtonDown();

    g.setFont (grid (2.7f));
    g.setColour (isDown ? colorHighlight1 : colorLight2.withAlpha (0.1f));
    g.fillRoundedRectangle (area, grid (1.0f));
    g.setColour (isDown ? colorDark2 : colorLight2);
    g.drawText ("SELECT ALL", area, juce::Justification::centred);
}

void MainComponent::paintFormatRow (juce::Graphics& g, int format) const
{
    const auto& button = *formatButtons[(size_t) format];

    // Hovering repaints just the button's area; the other rows need no trip to the disk then.
    if (! g.clipRegionIntersects (button.getBounds()))
        return;

    const UnitGrid grid { unit };
    const auto area = button.getBounds().toFloat();
    const auto status = InstallStatus::read (getBundle (format), format == 0, productVersion);

    g.setColour (status.getRowColour (button.isMouseOver()));
    g.fillRoundedRectangle (area, grid (1.0f));

    if (formatSelected[(size_t) format])
    {
        g.setColour (colorHighlight3);
        g.drawRoundedRectangle (area, grid (1.0f), grid (0.5f));
    }

    const auto textArea = area.reduced (grid (1.5f)).translated (grid (10.0f), 0.0f);
    g.setColour (colorDark1);
    g.setFont (grid (2.975f));
    g.drawText (format_names[format], textArea, juce::Justification::topLeft);
    g.setFont (grid (2.55f));
    g.drawText (status.getText(), textArea, juce::Justification::bottomLeft);

    formatIcons[(size_t) format]->drawWithin (g, area.withWidth (grid (10.0f)).reduced (grid (1.0f)),
                                              juce::RectanglePlacement::centred, 1.0f);
}

void MainComponent::drawRecolouredInstallIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const
{
    installIcon->replaceColour (colorDark2, colour);
    installIcon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    installIcon->replaceColour (colour, colorDark2);
}

void MainComponent::paintSuccess (juce::Graphics& g) const
{
    const UnitGrid grid { unit };
    const auto area = grid.area (4.0f, 28.0f, 92.0f, 38.0f);

    drawRecolouredInstallIcon (g, area.reduced (grid (12.0f)), colorHighlight1);

    g.setFont (juce::Font (customLookAndFeel.getFont (0)).withHeight (grid (8.0f)));
    g.setColour (colorLight1);
    g.drawText ("SUCCESS!", area, juce::Justification::centredBottom);
}

void MainComponent::paintFailure (juce::Graphics& g) const
{
    // Drawn where the success state would be, in orange, with one line per failed format so
    // that the user knows what to fix before trying again.
    const UnitGrid grid { unit };
    constexpr float firstLineY = 51.0f;
    constexpr float lineStep = 4.0f;

    drawRecolouredInstallIcon (g, grid.area (4.0f, 30.0f, 92.0f, 11.0f), colorHighlight4);

    g.setFont (juce::Font (customLookAndFeel.getFont (0)).withHeight (grid (8.0f)));
    g.setColour (colorHighlight4);
    g.drawText (runWasUninstall ? "UNINSTALL FAILED" : "INSTALL FAILED",
                grid.area (4.0f, 41.0f, 92.0f, 9.0f), juce::Justification::centred);

    g.setFont (grid (2.7f));
    g.setColour (colorLight2);

    for (size_t i = 0; i < runFailures.size(); ++i)
        g.drawText (format_names[runFailures[i].format] + ": " + runFailures[i].reason,
                    grid.area (4.0f, firstLineY + (float) i * lineStep, 92.0f, 3.5f),
                    juce::Justification::centred);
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

    // Open panels, and closed ones still held, keep covering the screen at its new unit.
    for (auto* panel : std::initializer_list<OverlayPanel*> { eulaPanel.get(), supportPanel.get(),
                                                              settingsPanel.get(), changelogPanel.get() })
        if (panel != nullptr)
            fitPanel (*panel);
}

//==============================================================================
template <typename Panel, typename... Args>
Panel& MainComponent::openPanel (std::unique_ptr<Panel>& slot, Args&&... constructorArgs)
{
    // Each click builds a fresh panel; the one held before, shown or closed, goes.
    slot = std::make_unique<Panel> (std::forward<Args> (constructorArgs)...);
    addAndMakeVisible (*slot);
    slot->unit = unit;
    return *slot;
}

void MainComponent::fitPanel (OverlayPanel& panel) const
{
    panel.unit = unit;
    panel.setBounds (getBounds());
    panel.setAlwaysOnTop (true);
}

void MainComponent::openEula()
{
    fitPanel (openPanel (eulaPanel, qm_eula));
}

void MainComponent::openSupport()
{
    auto& panel = openPanel (supportPanel);
    panel.productName = productName;
    panel.productVersion = productVersion;
    fitPanel (panel);
}

void MainComponent::openSettings()
{
    fitPanel (openPanel (settingsPanel, getSettingsFile(), makeSettingsCallback(), installFolders));
}

void MainComponent::openChangelog()
{
    const auto changelog = juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);
    fitPanel (openPanel (changelogPanel, changelog, productName));
}

OverlayPanel* MainComponent::getPanel (const juce::String& extrasName) const noexcept
{
    if (extrasName == "EULA")     return eulaPanel.get();
    if (extrasName == "SUPPORT")  return supportPanel.get();
    if (extrasName == "SETTINGS") return settingsPanel.get();
    if (extrasName == "CHANGES")  return changelogPanel.get();
    return nullptr;
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    using Action = void (*) (MainComponent&);

    static constexpr std::pair<const char*, Action> actions[] {
        { "EULA",       [] (MainComponent& s) { s.openEula(); } },
        { "WEBSITE",    [] (MainComponent& s) { s.productPageUrl.launchInDefaultBrowser(); } },
        { "MANUAL",     [] (MainComponent& s) { s.manualUrl.launchInDefaultBrowser(); } },
        { "SUPPORT",    [] (MainComponent& s) { s.openSupport(); } },
        { "SETTINGS",   [] (MainComponent& s) { s.openSettings(); } },
        { "CHANGES",    [] (MainComponent& s) { s.openChangelog(); } },
        { "VST3",       [] (MainComponent& s) { s.toggleFormat (0); } },
        { "CLAP",       [] (MainComponent& s) { s.toggleFormat (1); } },
        { "LV2",        [] (MainComponent& s) { s.toggleFormat (2); } },
        { "INSTALL",    [] (MainComponent& s) { s.runInstall(); } },
        { "SELECT_ALL", [] (MainComponent& s) { s.selectAllFormats(); } },
    };

    const auto name = button->getName();

    for (const auto& [actionName, action] : actions)
    {
        if (name == actionName)
        {
            action (*this);
            return;
        }
    }
}

void MainComponent::toggleFormat (int format)
{
    formatSelected[(size_t) format] = ! formatSelected[(size_t) format];
    repaint();
}

void MainComponent::selectAllFormats()
{
    formatSelected.fill (true);
    repaint();
}

void MainComponent::runInstall()
{
    // The mode at the moment of the click decides, and the outcome names it.
    runWasUninstall = uninstallMode;

    std::vector<int> selected;

    for (int format = 0; format < numFormats; ++format)
        if (std::exchange (formatSelected[(size_t) format], false))
            selected.push_back (format);

    runFailures.clear();

    for (const auto& outcome : makeRun().perform (selected, uninstallMode ? InstallRun::Mode::uninstall
                                                                          : InstallRun::Mode::install))
        if (outcome.result.failed())
            runFailures.push_back ({ outcome.format, outcome.result.getErrorMessage() });

    // One run per start: the selection and INSTALL go away, whatever the outcome.
    installSucceeded = true;

    for (auto& button : formatButtons)
        button->setVisible (false);

    selectAllButton->setVisible (false);
    installButton->setVisible (false);
    repaint();
}

void MainComponent::settingsPathChosen (const juce::String& key, const juce::String& path)
{
    const auto format = (int) std::distance (SettingsFile::keys.begin(),
                                             std::find (SettingsFile::keys.begin(), SettingsFile::keys.end(), key));

    // A folder chooser only hands out absolute paths; anything else would name no real folder.
    if (format < numFormats && juce::File::isAbsolutePath (path))
        installFolders[(size_t) format] = juce::File (path);

    repaint();
}

std::function<void (juce::String const&, juce::String const&)> MainComponent::makeSettingsCallback()
{
    return [this] (const juce::String& key, const juce::String& path) { settingsPathChosen (key, path); };
}

void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
    const std::bitset<4> keys { (unsigned long long) (modifiers.getRawFlags() & 0xf) };

    for (size_t bit = 0; bit < keys.size(); ++bit)
        if (keys[bit] != modifierState[bit])
            modifierChanged ((int) bit, keys[bit]);

    modifierState = keys;
}

void MainComponent::modifierChanged (int modifierIndex, bool isDown)
{
    if (modifierIndex == 0)
        uninstallMode = isDown;

    repaint();
}

//==============================================================================
void MainComponent::buttonStateChanged (juce::Button* button)
{
    // Leaving a button empties the line before the next button's enter sets it again.
    if (! button->isMouseOver (false))
    {
        helpLabel->setText ({}, juce::dontSendNotification);
        return;
    }

    if (const auto text = getHelpText (button->getName()))
        helpLabel->setText (*text, juce::dontSendNotification);
}

std::optional<juce::String> MainComponent::getHelpText (const juce::String& buttonName) const
{
    static const std::pair<const char*, const char*> texts[] {
        { "EULA",     "Click to read End-User License Agreement" },
        { "MANUAL",   "Click to open product manual in your web browser" },
        { "WEBSITE",  "Click to open product page on the Quenmoor website" },
        { "SUPPORT",  "Email and Discord support" },
        { "SETTINGS", "Click to set the install folder for each format" },
        { "CHANGES",  "Click to view release notes" },
    };

    for (const auto& [name, text] : texts)
        if (buttonName == name)
            return juce::String (text);

    for (int format = 0; format < numFormats; ++format)
        if (buttonName == format_names[format])
            return getFormatHelpText (format);

    if (buttonName == "INSTALL")
        return juce::String ("Click to install selected. Shift-click to uninstall selected");

    // SELECT ALL has no text of its own and leaves the line as it is.
    return std::nullopt;
}

juce::String MainComponent::getFormatHelpText (int format) const
{
    // Only existence counts here, not the version: an installed bundle always offers an update.
    if (getBundle (format).exists())
        return "Select to update " + format_names[format] + " to " + productVersion;

    return "Select to install " + format_names[format];
}
