#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Marks one of our own round trips to the X server (reading a property, the pointer, the
    window's geometry) and, when it ends, hands the events it moved into Xlib's queue to the
    message loop.

    JUCE reads the X server's events only when the connection's socket turns readable. A round
    trip reads everything that arrived meanwhile into Xlib's own queue, where the socket no
    longer shows it: a key or a button release would then wait there until some other event
    came, and a click or a key press would seem lost. When the queue holds events after a round
    trip, a message to the loop has JUCE read them all. Nothing is looked at between round
    trips, so an idle window stays asleep.

    Declare one before the X lock of the round trip, so that it looks once the lock is gone.
    Message thread only. */
class X11RoundTrip final
{
public:
    X11RoundTrip() = default;
    ~X11RoundTrip();

    /** Looks at Xlib's queue now; true when events were waiting there, which the loop then
        reads once the current message is done. */
    static bool handOverQueuedEvents();

    /** How many times the loop was asked to read so far in this process. */
    static int getHandOvers() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (X11RoundTrip)
};
