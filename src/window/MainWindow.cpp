#include "window/MainWindow.h"

#include "window/OversizeRepaintFilter.h"
#include "window/X11Desktop.h"
#include "window/X11RoundTrip.h"
#include "window/X11SizeHints.h"
#include "window/X11WindowState.h"
#include "screen/MainComponent.h"
#include "ui/Palette.h"
#include "ui/UnitGrid.h"

qm_installerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, colorDark1, DocumentWindow::allButtons, false)
{
    // The window goes onto the desktop once its style is complete: a native title bar and a
    // resizable frame each rebuild a window that is already there, which costs start-up time.
    setUsingNativeTitleBar (true);

    // The window takes the screen's size once; after that the screen follows the window, as
    // the largest square it holds (a tiling or full-screen window manager may insist on
    // another shape), centred on the screen's own background.
    auto* screen = new MainComponent();
    const auto size = screen->getBounds();
    setContentOwned (screen, false);
    setContentComponentSize (size.getWidth(), size.getHeight());

    setConstrainer (&squareConstrainer);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1.0);

    // The keyboard goes to the screen: Tab among its controls, and Shift heard with the pointer
    // anywhere.
    setWantsKeyboardFocus (false);

    // JUCE hides its own corner under a native title bar; this one stays, drawn by the screen.
    Component::addAndMakeVisible (grip);
    grip.setAlpha (0.0f);
    grip.setAlwaysOnTop (true);

    // A huge size from outside, answered at once, must not leave a huge repaint behind.
    setCachedComponentImage (new OversizeRepaintFilter (*this));

    // On the monitor that holds the pointer, wholly; the window manager hears a minimum that fits it.
    const auto first = SquareWindowConstrainer::initialBounds (getWidth(), X11Desktop::getUsableAreaAt (juce::Desktop::getMousePosition()));
    squareConstrainer.fitMinimumTo (first);

    addToDesktop();
    queuedEventsHandOver = juce::VBlankAttachment (this, [] { X11RoundTrip::handOverQueuedEvents(); });
    X11SizeHints::keepConstrained (*this);
    setBounds (first);
    setVisible (true);

    // Showing the window waits for the server, which may leave its first events unread.
    X11RoundTrip::handOverQueuedEvents();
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

    if (auto* content = getContentComponent())
    {
        const auto area = content->getBounds();
        const auto side = juce::jmin (area.getWidth(), area.getHeight());
        content->setBounds (area.withSizeKeepingCentre (side, side));

        // Over the screen's three dots, which fill the last 4 hundredths of each side.
        grip.setBounds (UnitGrid { 0.01f * (float) side }.bounds (96.0f, 96.0f, 4.0f, 4.0f)
                            + content->getPosition());
    }

    keepSquare();
}

void qm_installerApplication::MainWindow::moved()
{
    DocumentWindow::moved();

    if (isAnswering || ! isBeyondUsableArea (getBounds()))
        return;

    isAwaitingMoveEnd = true;
    startTimer (answerDelayMs);
}

void qm_installerApplication::MainWindow::keepSquare()
{
    const auto bounds = getBounds();

    // Only the window manager's word counts as the end of a size's answers, not our own.
    if (squareConstrainer.constrain (bounds, {}) == bounds)
    {
        if (! isAnswering)
            answeredSize = {};
    }
    else if (X11WindowState::isMaximisedOrFullScreen (*this))
    {
        // The user's choice, or a tiling window manager's tile: the window manager holds the
        // window at that size and keeps the size to go back to, which it forgets when the
        // window leaves the state on its own. The screen sits in it as the largest square.
        answeredSize = {};
    }
    else if (isBeyondUsableArea (bounds))
    {
        answerSize();   // at once: a huge window takes long to paint
    }

    // Looked at again once the sizes stop coming, whatever the outcome now.
    startTimer (answerDelayMs);
}

bool qm_installerApplication::MainWindow::isBeyondUsableArea (juce::Rectangle<int> bounds)
{
    const auto largest = squareConstrainer.largest();
    return bounds.getWidth() > largest.getWidth() || bounds.getHeight() > largest.getHeight();
}

void qm_installerApplication::MainWindow::timerCallback()
{
    stopTimer();

    // The window's resized() looks again with the size the server holds.
    if (X11WindowState::catchUpWithServer (*this))
        return;

    if (std::exchange (isAwaitingMoveEnd, false))
    {
        // The window manager moves the window while a button holds it: the move goes on.
        const X11RoundTrip roundTrip;

        if (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        {
            isAwaitingMoveEnd = true;
            startTimer (answerDelayMs);
            return;
        }
    }

    answerSize();
}

void qm_installerApplication::MainWindow::answerSize()
{
    const auto bounds = getBounds();
    const auto square = squareConstrainer.constrain (bounds, {});

    // The window manager took the square: a later request starts afresh.
    if (square == bounds)
    {
        answeredSize = {};
        return;
    }

    // Maximised and full screen are the user's choice, kept with the screen centred in them.
    if (X11WindowState::isMaximisedOrFullScreen (*this))
        return;

    if (bounds != answeredSize)
    {
        answeredSize = bounds;
        answers = 0;
    }

    if (answers >= answersPerSize)
        return;

    ++answers;
    const juce::ScopedValueSetter<bool> answering (isAnswering, true);

    X11WindowState::setBounds (*this, square);

    // What was drawn while the window lay off the screen is lost, and the X server's expose
    // events for its return do not always reach a repaint: draw it all again.
    repaint();
}
