#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window manager's maximised state of a top-level window, which JUCE does not track for
    windows with the desktop's own title bar. */
class X11WindowState final
{
public:
    /** True while the window manager holds the window maximised in either direction. */
    static bool isMaximised (juce::Component& window);

    /** True while the window manager holds the window full-screen. */
    static bool isFullScreen (juce::Component& window);

    /** Either of the two, asked at once. */
    static bool isMaximisedOrFullScreen (juce::Component& window);

    /** When the X server holds the window at another size than JUCE last heard of (JUCE was
        busy, painting a huge window, and the news went astray), gives the window the server's
        size and returns true. */
    static bool catchUpWithServer (juce::Component& window);

    /** Gives the window these bounds, and makes sure the X server hears of them: JUCE 8 keeps
        to itself a size set while it handles the server's report of the last one. */
    static void setBounds (juce::Component& window, juce::Rectangle<int> bounds);
};
