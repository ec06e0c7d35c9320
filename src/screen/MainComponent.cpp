#include "screen/MainComponent.h"

#include "BinaryData.h"
#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "controller/FolderWatch.h"
#include "controller/InstallerController.h"
#include "panels/panel_changelog.h"
#include "panels/panel_eula.h"
#include "panels/panel_support.h"
#include "resources/LicenceText.h"
#include "screen/ShiftKeyWatcher.h"
#include "settings/SettingsFile.h"
#include "panels/panel_settings.h"
#include "ui/ButtonFace.h"
#include "ui/FocusFollower.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/KeyboardNavigation.h"
#include "ui/MiddleEllipsis.h"
#include "ui/Palette.h"
#include "ui/TransparentButton.h"
#include "ui/UnitGrid.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
    /** Text heights, in units. */
    namespace TextHeight
    {
        constexpr float title = 9.0f, versionLine = 4.0f, pluginManager = 3.0f, installerVersion = 2.0f;
        constexpr float sectionHeading = 4.0f, extras = 2.25f, selectAll = 2.7f;
        constexpr float formatName = 2.975f, formatStatus = 2.55f;
        constexpr float outcome = 8.0f, failureReason = 2.7f, helpLine = 3.0f;
    }

    /** Corner sizes and line thickness, in units. */
    namespace Corner
    {
        constexpr float extras = 0.5f, install = 1.0f, selectAll = 1.0f, formatRow = 1.0f;
    }

    constexpr float selectionOutline = 0.5f;

    /** The warning mark's circle, in units, in the row's bottom right corner, and the height of
        its "!" as a share of the circle. */
    constexpr float markSize = 3.0f, markInset = 1.5f, markGlyph = 0.8f;

    /** How far, in units, the word under INSTALL may reach beyond the button on each side. */
    constexpr float installWordOverhang = 2.0f;

    /** The modifier flag that switches INSTALL to uninstalling. */
    constexpr int shiftBit = 0;

    /** How often a running install's progress is looked at and shown. */
    constexpr int progressChecksPerSecond = 20;

    /** How much of their usual look the controls keep while a run takes no clicks. */
    constexpr float opacityDuringRun = 0.4f;

    struct EmbeddedFile
    {
        const char* data;
        int size;
    };

    /** The icon of each format, by format index. */
    const EmbeddedFile formatIconData[numFormats] {
        { BinaryData::icon_vst3_svg, BinaryData::icon_vst3_svgSize },
        { BinaryData::icon_clap_svg, BinaryData::icon_clap_svgSize },
        { BinaryData::icon_lv2_svg,  BinaryData::icon_lv2_svgSize },
    };

    /** A leftover of older installers; this program never writes it. Only the user's own
        regular file goes: a link, or another user's file in a shared temporary folder, is not
        ours to delete. */
    void removeLeftoverScript (const juce::File& script)
    {
        const auto path = script.getFullPathName();
        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
            ::unlink (path.toRawUTF8());
    }
}

MainComponent::Folders MainComponent::Folders::ofCurrentUser()
{
    // HOME's bytes as they are: JUCE's own reading of it takes them for UTF-8.
    return { InstallerController::homeOfProcess().folder, juce::File::getSpecialLocation (juce::File::tempDirectory) };
}

MainComponent::MainComponent()
    : MainComponent (Folders::ofCurrentUser())
{
}

MainComponent::MainComponent (const Folders& folders, ReportReader readReport)
    : tempFolder (folders.temp)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&customLookAndFeel);

    for (int format = 0; format < numFormats; ++format)
        formatIcons[(size_t) format] = Icons::load (formatIconData[format].data, formatIconData[format].size);

    installIcon = Icons::load (BinaryData::icon_install_svg, BinaryData::icon_install_svgSize);
    logo = juce::Drawable::createFromImageData (BinaryData::logo_quenmoor_svg,
                                                (size_t) BinaryData::logo_quenmoor_svgSize);

    // The logo artwork is black; it is shown light on the dark header. The install icon turns
    // green for success and orange for failure.
    logoOnDark  = Icons::recolouredCopy (*logo, juce::Colours::black, colorLight1);
    successIcon = Icons::recolouredCopy (*installIcon, colorDark2, colorHighlight1);
    failureIcon = Icons::recolouredCopy (*installIcon, colorDark2, colorHighlight4);

    platformSuffix = " for Linux";

    productName = juce::String (ProductInfo::productName).replaceFirstOccurrenceOf ("_", " ");
    productVersion = ProductInfo::productVersion;

    productPageUrl = juce::URL (ProductInfo::productPageUrl);
    manualUrl = juce::URL (ProductInfo::manualUrl);

    controller = std::make_unique<InstallerController> (InstallerController::Environment::ofUser (folders.home));

    // Reading the disk takes its time (a search path may hold a large tree, a binary a long
    // chain of libraries): it happens on the controller's worker, and each report arrives here
    // through the message loop. Painting only shows the last one.
    controller->deliverReports ([] (std::function<void()> function) { juce::MessageManager::callAsync (std::move (function)); },
                                [this] (int format) { reportArrived (format); }, std::move (readReport));

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i] = makeButton (extra_names[(int) i]);

    // A run that was killed may have left a staging folder, or the previous bundle moved aside:
    // tidy up before the selection looks at what is installed.
    controller->prepareForWindow();

    // Told by the kernel when anything changes around the install folders, so that the rows
    // follow the disk without a timer and without looking at it while painting.
    folderWatch = std::make_unique<FolderWatch>();

    if (folderWatch->getDescriptor() >= 0)
        juce::LinuxEventLoop::registerFdCallback (folderWatch->getDescriptor(), [this] (int) { foldersChanged(); });

    watchFolders();

    for (int format = 0; format < numFormats; ++format)
    {
        formatSelected[(size_t) format] = controller->bundleExists (format);
        formatButtons[(size_t) format] = makeButton (format_names[format]);
        markButtons[(size_t) format] = makeButton (getMarkName (format));
        markButtons[(size_t) format]->setWantsKeyboardFocus (false);
    }

    installButton = makeButton ("INSTALL");
    selectAllButton = makeButton ("SELECT_ALL");

    helpLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*helpLabel);
    helpLabel->setJustificationType (juce::Justification::centred);
    helpLabel->setColour (juce::Label::textColourId, colorLight2.withAlpha (0.5f));
    helpLabel->setText (ProjectInfo::versionString, juce::dontSendNotification);

    shiftKeyWatcher = std::make_unique<ShiftKeyWatcher> (*this, [this] (bool isDown) { followShiftKey (isDown); });
    focusFollower = std::make_unique<FocusFollower> (*this, [this] (juce::Component* control) { showFocusedHelp (control); });
    setTabOrder();

    setSize (600, 600);
}

MainComponent::~MainComponent()
{
    // A run still going ends before the screen goes (the controller waits for it).
    stopTimer();

    if (folderWatch->getDescriptor() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (folderWatch->getDescriptor());

    controller.reset();
    removeLeftoverScript (tempFolder.getChildFile ("script.sh"));
}

std::unique_ptr<juce::TextButton> MainComponent::makeButton (const juce::String& name)
{
    return makeTransparentButton (*this, *this, name);
}

void MainComponent::setTabOrder()
{
    // The screen holds the focus itself until Tab, so that a mouse user never sees the ring.
    KeyboardNavigation::makeContainer (*this);

    // Top to bottom as the eye reads: the formats, SELECT ALL, the extras, then INSTALL.
    int order = 0;

    for (auto& button : formatButtons)
        button->setExplicitFocusOrder (++order);

    selectAllButton->setExplicitFocusOrder (++order);

    // The extras are laid out column by column but read in rows: left to right, top to bottom.
    const Layout layout { 1.0f, 100, 100 };
    std::array<size_t, std::tuple_size_v<decltype (layout.extras)>> reading {};
    std::iota (reading.begin(), reading.end(), size_t {});
    std::stable_sort (reading.begin(), reading.end(), [&layout] (size_t a, size_t b)
    {
        const auto pa = layout.extras[a].getPosition(), pb = layout.extras[b].getPosition();
        return std::tie (pa.y, pa.x) < std::tie (pb.y, pb.x);
    });

    for (const auto index : reading)
        extraButtons[index]->setExplicitFocusOrder (++order);

    installButton->setExplicitFocusOrder (++order);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    return KeyboardNavigation::enterOnTab (*this, key);
}

juce::Font MainComponent::getRegularFont() const
{
    return Fonts::make (customLookAndFeel.getFont (CustomLookAndFeel::regularWeight));
}

//==============================================================================
MainComponent::Layout::Layout (float unitToUse, int width, int height)
    : unit (unitToUse)
{
    const UnitGrid grid { unit };

    // The extras form three columns of two, filled column by column.
    for (size_t i = 0; i < extras.size(); ++i)
        extras[i] = grid.bounds (4.0f + (float) (i / 2) * 17.0f, 74.0f + (float) (i % 2) * 5.0f, 16.0f, 4.0f);

    install   = grid.bounds (86.0f, 73.5f, 10.0f, 10.0f);
    selectAll = grid.bounds (77.0f, 22.0f, 19.0f, 5.0f);
    // The format rows, two columns wide; each row's warning mark beside its status line, at its
    // right end.
    constexpr float rowWidth = 45.0f, rowHeight = 10.0f;
    const juce::Point<float> rowOrigins[] { { 4.0f, 30.0f }, { 51.0f, 30.0f }, { 4.0f, 42.0f } };

    for (size_t i = 0; i < formats.size(); ++i)
    {
        const auto o = rowOrigins[i];
        formats[i] = grid.bounds (o.x, o.y, rowWidth, rowHeight);
        formatMarks[i] = grid.bounds (o.x + rowWidth - markInset - markSize, o.y + rowHeight - markInset - markSize,
                                      markSize, markSize);
    }
    helpLine  = grid.bounds (4.0f, 90.0f, 92.0f, 3.0f);

    topBar   = grid.area (0.0f, 0.0f, 100.0f, 1.0f);
    titleBox = grid.area (4.0f, 8.0f, 0.0f, 12.0f).withWidth ((float) width);
    logo     = grid.area (4.0f, 2.5f, 26.7f, 3.7f);

    // Single lines of text start at a point on their baseline, in whole pixels.
    const auto at = [grid] (float x, float baseline) { return juce::Point<int> { (int) grid (x), (int) grid (baseline) }; };
    pluginManagerText    = at (75.0f, 4.0f);
    installerVersionText = at (75.0f, 6.0f);
    formatsHeading       = at (4.0f, 26.0f);
    extrasHeading        = at (4.0f, 70.0f);
    formatsRule = grid.area (4.0f, 27.5f, 92.0f, 0.25f);
    extrasRule  = grid.area (4.0f, 71.5f, 92.0f, 0.25f);

    // The mark of the window's resize corner: a dot in the corner, one above it, one left of it.
    const juce::Rectangle<float> dot { grid (1.0f), grid (1.0f) };
    const juce::Point<float> fromCorner[] { { 1.5f, 1.5f }, { 1.5f, 3.5f }, { 3.5f, 1.5f } };

    for (size_t i = 0; i < gripDots.size(); ++i)
        gripDots[i] = dot.withCentre ({ (float) width - grid (fromCorner[i].x), (float) height - grid (fromCorner[i].y) });

    // The word sits just below the button, centred on it. Its box is a little wider than the
    // button so that "UNINSTALL" reads in full instead of ending in an ellipsis.
    installIcon = install.toFloat().reduced (grid (1.5f));
    installWord = install.toFloat().translated (0.0f, grid (3.5f)).expanded (grid (installWordOverhang), 0.0f);

    // What a run is doing is longer than the word: it reaches left to just past the extras.
    runProgressText = installWord.withLeft (grid (56.0f));
    runProgressArea = install.getUnion (runProgressText.getSmallestIntegerContainer());

    // Name and status right of the icon square at the row's left end.
    for (size_t i = 0; i < formats.size(); ++i)
    {
        const auto row = formats[i].toFloat();
        formatText[i] = row.reduced (grid (1.5f)).translated (grid (10.0f), 0.0f);
        formatIcon[i] = row.withWidth (grid (10.0f)).reduced (grid (1.0f));
    }

    // The region of SELECT ALL and the rows, where the outcome of a run is shown instead.
    outcome        = grid.area (4.0f, 28.0f, 92.0f, 38.0f);
    successIcon    = outcome.reduced (grid (12.0f));
    failureIcon    = grid.area (4.0f, 30.0f, 92.0f, 11.0f);
    failureHeading = grid.area (4.0f, 41.0f, 92.0f, 9.0f);
}

juce::Rectangle<float> MainComponent::Layout::getFailureLine (size_t index) const noexcept
{
    constexpr float firstLineY = 51.0f, lineStep = 4.0f;
    return UnitGrid { unit }.area (4.0f, firstLineY + (float) index * lineStep, 92.0f, 3.5f);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const auto layout = getLayout();

    g.fillAll (colorDark1);
    g.setColour (colorHighlight2);
    g.fillRect (layout.topBar);

    paintResizeGrip (g, layout);
    g.setFont (getRegularFont());
    paintHeader (g, layout);

    // The extras' text height, which the word under INSTALL keeps too: set outside the dimmed
    // layer, whose end restores what was set before it.
    g.setFont (UnitGrid { unit } (TextHeight::extras));
    paintDimmedWhileRunning (g, [&] { paintExtras (g, layout); });
    paintInstallButton (g, layout);

    if (installSucceeded)
    {
        if (runFailures.empty())
            paintSuccess (g, layout);
        else
            paintFailure (g, layout);

        return;
    }

    paintDimmedWhileRunning (g, [&]
    {
        paintSelectAll (g, layout);

        for (int format = 0; format < numFormats; ++format)
            paintFormatRow (g, layout, format);
    });
}

void MainComponent::paintResizeGrip (juce::Graphics& g, const Layout& layout) const
{
    g.setColour (colorLight2.withAlpha (0.5f));

    for (const auto& dot : layout.gripDots)
        g.fillEllipse (dot);
}

void MainComponent::paintHeader (juce::Graphics& g, const Layout& layout) const
{
    const UnitGrid grid { unit };

    g.setColour (colorLight2);
    g.setFont (grid (TextHeight::title));
    g.drawText (productName.toUpperCase(), layout.titleBox, juce::Justification::topLeft);

    g.setFont (grid (TextHeight::versionLine));
    g.setColour (colorLight2.withAlpha (0.5f));
    g.drawText ("Version " + productVersion + platformSuffix, layout.titleBox, juce::Justification::bottomLeft);

    logoOnDark->drawWithin (g, layout.logo, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    g.setFont (grid (TextHeight::pluginManager));
    g.drawSingleLineText ("PLUGIN MANAGER", layout.pluginManagerText.x, layout.pluginManagerText.y);
    g.setFont (grid (TextHeight::installerVersion));
    g.drawSingleLineText ("v" + juce::String (ProjectInfo::versionString),
                          layout.installerVersionText.x, layout.installerVersionText.y);

    g.setColour (colorLight2);
    g.setFont (grid (TextHeight::sectionHeading));
    g.drawSingleLineText ("FORMATS", layout.formatsHeading.x, layout.formatsHeading.y);
    g.fillRect (layout.formatsRule);
    g.drawSingleLineText ("EXTRAS", layout.extrasHeading.x, layout.extrasHeading.y);
    g.fillRect (layout.extrasRule);
}

void MainComponent::paintExtras (juce::Graphics& g, const Layout& layout) const
{
    const UnitGrid grid { unit };

    for (size_t i = 0; i < extraButtons.size(); ++i)
    {
        const auto& button = *extraButtons[i];
        const auto area = layout.extras[i].toFloat();

        ButtonFace::paint (g, area, grid (Corner::extras), button.isDown(), button.isEnabled() && button.isMouseOver());
        g.setColour (colorDark1);
        g.drawText (extra_names[(int) i], area, juce::Justification::centred);
    }
}

void MainComponent::paintDimmedWhileRunning (juce::Graphics& g, const std::function<void()>& paintControls) const
{
    if (! controller->isRunning())
        return paintControls();

    g.beginTransparencyLayer (opacityDuringRun);
    paintControls();
    g.endTransparencyLayer();
}

void MainComponent::paintInstallButton (juce::Graphics& g, const Layout& layout) const
{
    if (controller->isRunning())
    {
        paintRunProgress (g, layout);
        return;
    }

    // The word keeps the extras' text height.
    ButtonFace::paint (g, layout.install.toFloat(), UnitGrid { unit } (Corner::install),
                       installButton->isDown(), installButton->isMouseOver());
    installIcon->drawWithin (g, layout.installIcon, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (colorLight2);
    g.drawText (uninstallMode ? "UNINSTALL" : "INSTALL", layout.installWord, juce::Justification::centredBottom);
}

void MainComponent::paintRunProgress (juce::Graphics& g, const Layout& layout) const
{
    // The face fills up from the bottom in green as the bytes are written; orange while
    // another copy holds a bundle. The dimmed face says that clicks are not taken now.
    const UnitGrid grid { unit };
    const auto face = layout.install.toFloat();
    const auto waiting = controller->isWaitingForAnotherCopy();
    const auto accent = waiting ? colorHighlight4 : colorHighlight1;

    g.setColour (colorLight2.withAlpha (0.25f));
    g.fillRoundedRectangle (face, grid (Corner::install));

    if (! waiting && controller->getRunMode() == InstallRun::Mode::install)
    {
        juce::Path rounded;
        rounded.addRoundedRectangle (face, grid (Corner::install));
        const auto filled = face.withTop (face.getBottom() - face.getHeight() * (float) controller->getPercentDone() / 100.0f);

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (rounded);
        g.setColour (accent);
        g.fillRect (filled);
    }

    installIcon->drawWithin (g, layout.installIcon, juce::RectanglePlacement::centred, 1.0f);

    // Longer than the word, so it ends under the button's right edge and runs to the left,
    // over the empty space beside the extras.
    g.setColour (accent);
    g.drawText (describeRun(), layout.runProgressText, juce::Justification::bottomRight, false);
}

juce::String MainComponent::describeRun() const
{
    // A close asked for meanwhile waits for the run: the window says why it has not gone.
    if (whenIdleActions.empty())
        return controller->describeProgress();

    return controller->getRunMode() == InstallRun::Mode::uninstall
               ? "CLOSING AFTER UNINSTALL"
               : "CLOSING AFTER INSTALL " + juce::String (controller->getPercentDone()) + "%";
}

void MainComponent::paintSelectAll (juce::Graphics& g, const Layout& layout) const
{
    const UnitGrid grid { unit };
    const auto area = layout.selectAll.toFloat();
    const auto isDown = selectAllButton->isDown();

    g.setFont (grid (TextHeight::selectAll));
    g.setColour (isDown ? colorHighlight1 : colorLight2.withAlpha (0.1f));
    g.fillRoundedRectangle (area, grid (Corner::selectAll));
    g.setColour (isDown ? colorDark2 : colorLight2);
    g.drawText ("SELECT ALL", area, juce::Justification::centred);
}

juce::Colour MainComponent::getRowFill (InstallStatus::State state, bool isHovered)
{
    switch (state)
    {
        case InstallStatus::State::needsUpdate:  return colorHighlight4.withAlpha (isHovered ? 1.0f : 0.9f);
        case InstallStatus::State::installed:    return colorHighlight2.withAlpha (isHovered ? 1.0f : 0.9f);
        case InstallStatus::State::notInstalled: break;
    }

    return colorLight2.withAlpha (isHovered ? 0.5f : 0.35f);
}

void MainComponent::paintFormatRow (juce::Graphics& g, const Layout& layout, int format) const
{
    const auto index = (size_t) format;

    // Hovering repaints just the button's area; the other rows need no trip to the disk then.
    if (! g.clipRegionIntersects (layout.formats[index]))
        return;

    const UnitGrid grid { unit };
    const auto area = layout.formats[index].toFloat();
    const auto& report = controller->getState (format);
    const auto& status = report.status;

    g.setColour (getRowFill (status.getState(), formatButtons[index]->isEnabled() && isRowHovered (format)));
    g.fillRoundedRectangle (area, grid (Corner::formatRow));

    if (formatSelected[index])
    {
        g.setColour (colorHighlight3);
        g.drawRoundedRectangle (area, grid (Corner::formatRow), grid (selectionOutline));
    }

    g.setColour (colorDark1);
    g.setFont (grid (TextHeight::formatName));
    g.drawText (format_names[format], layout.formatText[index], juce::Justification::topLeft);
    g.setFont (grid (TextHeight::formatStatus));
    g.drawText (report.isRead ? status.getText() : juce::String ("READING"), layout.formatText[index], juce::Justification::bottomLeft);

    formatIcons[index]->drawWithin (g, layout.formatIcon[index], juce::RectanglePlacement::centred, 1.0f);
    paintWarningMark (g, layout, format);
}

bool MainComponent::isRowHovered (int format) const
{
    return formatButtons[(size_t) format]->isMouseOver() || markButtons[(size_t) format]->isMouseOver();
}

void MainComponent::paintWarningMark (juce::Graphics& g, const Layout& layout, int format) const
{
    if (getFormatWarnings (format).isEmpty())
        return;

    // Dark like the row's text, with a light "!": it reads on every row fill.
    const auto mark = layout.formatMarks[(size_t) format].toFloat();
    g.setColour (colorDark1);
    g.fillEllipse (mark);
    g.setColour (colorLight1);
    g.setFont (mark.getHeight() * markGlyph);
    g.drawText ("!", mark, juce::Justification::centred, false);
}

void MainComponent::paintSuccess (juce::Graphics& g, const Layout& layout) const
{
    successIcon->drawWithin (g, layout.successIcon, juce::RectanglePlacement::centred, 1.0f);

    g.setFont (getRegularFont().withHeight (UnitGrid { unit } (TextHeight::outcome)));
    g.setColour (colorLight1);
    g.drawText ("SUCCESS!", layout.outcome, juce::Justification::centredBottom);
}

void MainComponent::paintFailure (juce::Graphics& g, const Layout& layout) const
{
    // Drawn where the success state would be, in orange, with one line per failed format so
    // that the user knows what to fix before trying again.
    const UnitGrid grid { unit };

    failureIcon->drawWithin (g, layout.failureIcon, juce::RectanglePlacement::centred, 1.0f);

    g.setFont (getRegularFont().withHeight (grid (TextHeight::outcome)));
    g.setColour (colorHighlight4);
    g.drawText (runWasUninstall ? "UNINSTALL FAILED" : "INSTALL FAILED", layout.failureHeading, juce::Justification::centred);

    g.setFont (grid (TextHeight::failureReason));
    g.setColour (colorLight2);

    // A reason may name a long path and end in what to do about it: the path gives way.
    for (size_t i = 0; i < runFailures.size(); ++i)
    {
        const auto line = layout.getFailureLine (i);
        g.drawText (MiddleEllipsis::fitPath (format_names[runFailures[i].format] + ": " + runFailures[i].reason,
                                             g.getCurrentFont(), line.getWidth()),
                    line, juce::Justification::centred);
    }
}

void MainComponent::resized()
{
    unit = 0.01f * (float) getWidth();
    const auto layout = getLayout();

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i]->setBounds (layout.extras[i]);

    installButton->setBounds (layout.install);
    selectAllButton->setBounds (layout.selectAll);

    for (size_t i = 0; i < formatButtons.size(); ++i)
    {
        formatButtons[i]->setBounds (layout.formats[i]);
        markButtons[i]->setBounds (layout.formatMarks[i]);
    }

    helpLabel->setFont (getRegularFont().withHeight (UnitGrid { unit } (TextHeight::helpLine)));
    helpLabel->setBounds (layout.helpLine);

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

void MainComponent::showPanel (OverlayPanel& panel, const juce::String& opener)
{
    fitPanel (panel);

    // Closing it from the keyboard comes back to the extras button that opened it.
    const auto openerIndex = extra_names.indexOf (opener);
    auto* openerButton = juce::isPositiveAndBelow (openerIndex, (int) extraButtons.size())
                             ? extraButtons[(size_t) openerIndex].get() : nullptr;
    panel.returnFocusTo = openerButton;

    // Pressed from the keyboard (only Tab gives a button the focus), the panel's first control
    // takes the focus; after a click the panel itself, so that Tab stays among its controls.
    if (openerButton != nullptr && openerButton->hasKeyboardFocus (false))
        KeyboardNavigation::focusFirstControl (panel);
    else
        panel.grabKeyboardFocus();
}

void MainComponent::fitPanel (OverlayPanel& panel) const
{
    panel.unit = unit;
    panel.setBounds (getBounds());
    panel.setAlwaysOnTop (true);
}

void MainComponent::openEula()
{
    showPanel (openPanel (eulaPanel, qm_eula), "EULA");
}

void MainComponent::openSupport()
{
    auto& panel = openPanel (supportPanel);
    panel.productName = productName;
    panel.productVersion = productVersion;
    panel.openLink = openLink;
    showPanel (panel, "SUPPORT");
}

void MainComponent::openSettings()
{
    // The file is written by the controller, which then takes the folder over through the callback.
    auto* c = controller.get();
    auto chooser = findFolderChooser != nullptr ? findFolderChooser() : panel_settings::desktopChooser();
    showPanel (openPanel (settingsPanel, c->getSettingsFile().getFile(), makeSettingsCallback(), c->getInstallFolders(),
                          std::move (chooser),
                          [c] (int format, const juce::String& path) { c->writeInstallFolder (format, path); }), "SETTINGS");
}

void MainComponent::openChangelog()
{
    const auto changelog = juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);
    showPanel (openPanel (changelogPanel, changelog, productName), "CHANGES");
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    // One run at a time, and nothing changes under it.
    if (controller->isRunning())
        return;

    const auto indexIn = [button] (const auto& buttons)
    {
        const auto found = std::find_if (buttons.begin(), buttons.end(), [button] (const auto& b) { return b.get() == button; });
        return found == buttons.end() ? -1 : (int) std::distance (buttons.begin(), found);
    };

    if (button == installButton.get())
        return runInstall();

    if (button == selectAllButton.get())
        return selectAllFormats();

    if (const auto format = juce::jmax (indexIn (formatButtons), indexIn (markButtons)); format >= 0)
        return toggleFormat (format);

    using Action = void (*) (MainComponent&);

    // In the order of extra_names.
    static constexpr Action extraActions[] {
        [] (MainComponent& s) { s.openEula(); },
        [] (MainComponent& s) { s.openLink (s.manualUrl); },
        [] (MainComponent& s) { s.openLink (s.productPageUrl); },
        [] (MainComponent& s) { s.openSupport(); },
        [] (MainComponent& s) { s.openSettings(); },
        [] (MainComponent& s) { s.openChangelog(); },
    };

    if (const auto extra = indexIn (extraButtons); extra >= 0)
        extraActions[extra] (*this);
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
    // The keys of the click itself decide, whatever the word showed until now, and the outcome
    // names the mode.
    followShiftKey (juce::ModifierKeys::getCurrentModifiers().isShiftDown());
    runWasUninstall = uninstallMode;

    std::vector<int> selected;

    for (int format = 0; format < numFormats; ++format)
        if (std::exchange (formatSelected[(size_t) format], false))
            selected.push_back (format);

    // The run goes on the controller's thread; the timer shows its progress and, at the end,
    // the outcome. Polling rather than messages posted by the run: the counters change far
    // more often than is worth painting, and nothing is left queued for a screen that is gone.
    controller->startRun (std::move (selected), uninstallMode ? InstallRun::Mode::uninstall
                                                              : InstallRun::Mode::install);
    enableOtherControls (false);
    startTimerHz (progressChecksPerSecond);
    repaint();
}

void MainComponent::enableOtherControls (bool shouldBeEnabled)
{
    // Clicks on them are not taken while a run goes: they show neither hover nor press then,
    // and Tab passes them by.
    const auto enable = [shouldBeEnabled] (auto& buttons)
    {
        for (auto& button : buttons)
            button->setEnabled (shouldBeEnabled);
    };

    enable (extraButtons);
    enable (formatButtons);
    enable (markButtons);
    selectAllButton->setEnabled (shouldBeEnabled);
}

void MainComponent::timerCallback()
{
    if (controller->collectRun())
    {
        watchFolders();
        finishRun();
    }
    else
        repaint (getLayout().runProgressArea);
}

void MainComponent::finishRun()
{
    stopTimer();
    runFailures.clear();

    for (const auto& outcome : controller->getOutcomes())
        if (outcome.result.failed())
            runFailures.push_back ({ outcome.format, outcome.result.getErrorMessage() });

    // One run per start: the selection and INSTALL go away, whatever the outcome.
    installSucceeded = true;

    for (auto& button : formatButtons)
        button->setVisible (false);

    for (auto& button : markButtons)
        button->setVisible (false);

    selectAllButton->setVisible (false);
    installButton->setVisible (false);
    enableOtherControls (true);
    repaint();

    for (auto& action : std::exchange (whenIdleActions, {}))
        action();
}

void MainComponent::whenIdle (std::function<void()> action)
{
    if (! controller->isRunning())
        return action();

    whenIdleActions.push_back (std::move (action));
    repaint (getLayout().runProgressArea);
}

void MainComponent::settingsPathChosen (int format, const juce::String& path)
{
    controller->setInstallFolder (format, path);
    watchFolders();
    repaint();
}

std::function<void (int, juce::String const&)> MainComponent::makeSettingsCallback()
{
    return [this] (int format, const juce::String& path) { settingsPathChosen (format, path); };
}

void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // The four lowest flags: Shift, Ctrl, Alt, and Command where there is one; only Shift acts.
    const decltype (modifierState) keys { (unsigned long long) modifiers.getRawFlags() };

    for (size_t bit = 0; bit < keys.size(); ++bit)
        if (keys[bit] != modifierState[bit])
            modifierChanged ((int) bit, keys[bit]);

    modifierState = keys;
}

void MainComponent::modifierChanged (int modifierIndex, bool isDown)
{
    if (modifierIndex == shiftBit)
        uninstallMode = isDown;

    repaint();
}

void MainComponent::followShiftKey (bool isDown)
{
    // The flags follow too, so that the next press of Shift counts as a change again.
    modifierState.set ((size_t) shiftBit, isDown);

    if (uninstallMode != isDown)
        modifierChanged (shiftBit, isDown);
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

void MainComponent::showFocusedHelp (const juce::Component* control)
{
    // As the pointer would say it: leaving the last control empties the line, entering the
    // next one sets its text (SELECT ALL has none).
    helpLabel->setText ({}, juce::dontSendNotification);

    if (control != nullptr)
        if (const auto text = getHelpText (control->getName()))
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

    for (int format = 0; format < numFormats; ++format)
    {
        if (buttonName == getMarkName (format))
        {
            // Without warnings the mark is not drawn, and its place is the row's like any other.
            const auto warnings = getFormatWarnings (format);
            return warnings.isEmpty() ? getFormatHelpText (format)
                                      : warnings[0] + (warnings.size() > 1 ? " (and " + juce::String (warnings.size() - 1) + " more)" : "");
        }
    }

    if (buttonName == "INSTALL")
        return juce::String ("Click to install selected. Shift-click to uninstall selected");

    // SELECT ALL has no text of its own and leaves the line as it is.
    return std::nullopt;
}

juce::String MainComponent::getFormatHelpText (int format) const
{
    // Only existence counts here, not the version: an installed bundle always offers an update.
    if (controller->getState (format).exists)
        return "Select to update " + format_names[format] + " to " + productVersion;

    return "Select to install " + format_names[format];
}

juce::String MainComponent::getMarkName (int format)
{
    return format_names[format] + "_WARNING";
}

juce::StringArray MainComponent::getFormatWarnings (int format) const
{
    return controller->getState (format).getSummaries();
}

//==============================================================================
void MainComponent::reportArrived (int format)
{
    const auto layout = getLayout();
    repaint (layout.formats[(size_t) format]);

    // The help line follows what it explains.
    for (const auto* control : { formatButtons[(size_t) format].get(), markButtons[(size_t) format].get() })
        if (control->isMouseOver())
            if (const auto text = getHelpText (control->getName()))
                helpLabel->setText (*text, juce::dontSendNotification);
}

void MainComponent::foldersChanged()
{
    if (! folderWatch->takeChanges())
        return;

    // Folders and bundles come and go: the watch follows them before the disk is read again.
    watchFolders();
    controller->foldersChanged();
}

void MainComponent::watchFolders()
{
    const auto& installFolders = controller->getInstallFolders();
    std::vector<FilePath> folders { installFolders.begin(), installFolders.end() }, bundles;

    // A host installed, or its permissions changed with the command a warning gives, changes
    // what the reports say too.
    for (auto& folder : controller->getHostFolders())
        folders.push_back (std::move (folder));

    for (int format = 0; format < numFormats; ++format)
        bundles.push_back (controller->getState (format).bundle);

    folderWatch->watch (folders, bundles);
}
