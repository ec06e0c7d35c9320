#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct _XDisplay;

/** Tells when the X window of a desktop component is destroyed by another program (a window
    tool or a client killing it) rather than by the component itself. The framework takes no
    notice of that: the program would go on without a window that anyone could close.

    It listens on an X connection of its own, for the window's structure events only, and
    reads them on the message thread when that connection's socket turns readable. A window
    that the framework replaces (a style change builds a new one) is followed to its
    successor and does not count as destroyed. */
class WindowDestroyWatcher final : private juce::ComponentMovementWatcher
{
public:
    /** `onDestroyed` runs on the message thread, once, after the window has gone. */
    WindowDestroyWatcher (juce::Component& window, std::function<void()> onDestroyed);
    ~WindowDestroyWatcher() override;

private:
    void watchCurrentWindow();
    void readEvents();

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}

    juce::Component& component;
    std::function<void()> onDestroyed;
    _XDisplay* display = nullptr;
    int socket = -1;
    unsigned long watched = 0;
    bool reported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowDestroyWatcher)
};
