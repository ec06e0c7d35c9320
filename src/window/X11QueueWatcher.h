#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Brings events that wait unread in Xlib's queue to the message loop.

    JUCE reads the X server's events only when the connection's socket turns readable. A round
    trip made elsewhere (a repaint asking for a window property, say) moves the events that
    arrived meanwhile into Xlib's own queue, where the socket no longer shows them: a key or a
    button release then waits there until some other event comes, and a click or a key press
    seems lost. This looks at that queue at the display's pace and, when it holds events,
    sends one harmless event of our own to the window, which wakes the loop that reads them all. */
class X11QueueWatcher final : private juce::Timer
{
public:
    X11QueueWatcher();
    ~X11QueueWatcher() override;

    /** Looks once; true when events were waiting and the wake-up went out. */
    bool check();

    /** How many wake-ups went out so far. */
    int getWakeUpsSent() const noexcept     { return wakeUpsSent; }

private:
    static constexpr int checksPerSecond = 60;

    unsigned long wakeUpAtom = 0;
    int wakeUpsSent = 0;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11QueueWatcher)
};
