#include "app/qm_installerApplication.h"

#include "ProjectInfo.h"
#include "app/DesktopScale.h"
#include "app/X11Desktop.h"
#include "app/X11SizeHints.h"
#include "app/X11WindowState.h"
#include "screen/MainComponent.h"
#include "ui/UnitGrid.h"

#include <iostream>

const juce::String qm_installerApplication::getApplicationName()    { return ProjectInfo::projectName; }
const juce::String qm_installerApplication::getApplicationVersion() { return ProjectInfo::versionString; }
bool qm_installerApplication::moreThanOneInstanceAllowed()          { return true; }

void qm_installerApplication::initialise (const juce::String&)
{
    // Without a display there is nowhere to put the window: say so rather than crash.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << getApplicationName() << ": no display found; it needs a graphical desktop "
                                             "(is DISPLAY set?)" << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Desktops other than GNOME ask for larger drawing through Xft.dpi alone.
    const auto extraScale = DesktopScale::extraScaleFor (DesktopScale::findXftDpi (X11Desktop::getResourceDatabase()),
                                                         juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale);
    if (extraScale > 1.0)
        juce::Desktop::getInstance().setGlobalScaleFactor ((float) extraScale);

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void qm_installerApplication::shutdown()
{
    mainWindow = nullptr;
}

void qm_installerApplication::anotherInstanceStarted (const juce::String&) {}

void qm_installerApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
qm_installerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      false)
{
    // The window goes onto the desktop once its style is complete: a native title bar and a
    // resizable frame each rebuild a window that is already there, which costs start-up time.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setConstrainer (&squareConstrainer);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1.0);

    // JUCE hides its own corner under a native title bar; this one stays, drawn by the screen.
    Component::addAndMakeVisible (grip);
    grip.setAlpha (0.0f);
    grip.setAlwaysOnTop (true);

    addToDesktop();
    X11SizeHints::keepConstrained (*this);
    setBounds (SquareWindowConstrainer::initialBounds (getWidth(), X11Desktop::getUsableArea()));
    setVisible (true);
}

qm_installerApplication::MainWindow::~MainWindow()
{
    // The constrainer is a member and goes before the window's peer, which points at it.
    // (Not setConstrainer (nullptr): under a native title bar that builds a new desktop window.)
    if (auto* peer = getPeer())
        peer->setConstrainer (nullptr);
}

void qm_installerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

int qm_installerApplication::MainWindow::getDesktopWindowStyleFlags() const
{
    // A frame the window manager resizes. JUCE 7 asks for one for a resizable window under a
    // native title bar; JUCE 8 asks only on Windows and macOS, and on X11 then pins the
    // window's size in its hints.
    auto style = DocumentWindow::getDesktopWindowStyleFlags();

    if (isResizable() && (style & juce::ComponentPeer::windowHasTitleBar) != 0)
        style |= juce::ComponentPeer::windowIsResizable;

    return style;
}

void qm_installerApplication::MainWindow::resized()
{
    DocumentWindow::resized();
    keepSquare();

    // Over the screen's three dots, which fill the last 4 hundredths of each side.
    if (auto* content = getContentComponent())
        grip.setBounds (UnitGrid { 0.01f * (float) content->getWidth() }.bounds (96.0f, 96.0f, 4.0f, 4.0f)
                            + content->getPosition());
}

void qm_installerApplication::MainWindow::keepSquare()
{
    const auto bounds = getBounds();
    const auto square = squareConstrainer.constrain (bounds, {});

    if (square == bounds)
    {
        answeredSize = {};
        return;
    }

    // Maximising gives the largest square instead: the window manager keeps a maximised window
    // at the full work area whatever its aspect hint says.
    if (X11WindowState::isMaximised (*this))
    {
        X11WindowState::leaveMaximised (*this);
        answeredSize = {};
        setBounds (squareConstrainer.largest());
        return;
    }

    if (bounds == answeredSize)
        return;

    answeredSize = bounds;
    setBounds (square);
}
