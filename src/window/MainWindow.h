#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/qm_installerApplication.h"
#include "window/SquareWindowConstrainer.h"
#include "window/WindowGrip.h"

/** The square, resizable main window; its content is the plug-in manager screen. */
class qm_installerApplication::MainWindow final : public juce::DocumentWindow,
                                                  private juce::Timer
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    void closeButtonPressed() override;
    void resized() override;
    void moved() override;
    int getDesktopWindowStyleFlags() const override;

    /** The working corner over the screen's painted grip. */
    juce::Component& getGrip() noexcept     { return grip; }

private:
    SquareWindowConstrainer squareConstrainer { *this };
    WindowGrip grip { *this, squareConstrainer };

    // JUCE's painting reads the X server's socket while it waits for a picture to reach the
    // screen, and leaves what it read in Xlib's queue: at the next frame it goes to the loop.
    juce::VBlankAttachment queuedEventsHandOver;

    // A size from outside that the window cannot take (not square, or beyond the usable
    // area) is answered with a square once the sizes stop coming: an answer given amid a
    // quick series of requests may be overtaken by the window manager's reply to an older
    // one. A window manager that insists on a size (tiling) gets it after a second answer,
    // and the screen sits in it as the largest square it holds.
    static constexpr int answerDelayMs = 150, answersPerSize = 2;
    juce::Rectangle<int> answeredSize;
    int answers = 0;
    bool isAnswering = false;

    // A move that ends on a monitor too small for the window is answered once the pointer
    // lets go: the window re-fits that monitor's usable area.
    bool isAwaitingMoveEnd = false;

    void keepSquare();
    bool isBeyondUsableArea (juce::Rectangle<int> bounds);
    void answerSize();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
