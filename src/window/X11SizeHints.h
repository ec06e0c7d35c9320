#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes the size hints JUCE gives the window manager carry the window's fixed aspect ratio and
    minimum size.

    JUCE writes a window's WM_NORMAL_HINTS again on every move, resize and configure event, with
    at most a minimum and maximum size, so a window manager resizing the frame or maximising it
    never hears that the window must stay square. Once installed, every such write for a window
    whose constrainer has a fixed aspect ratio also carries that ratio (PAspect) and the
    constrainer's minimum, taken as the size of the window's content area, in physical pixels. */
class X11SizeHints final
{
public:
    /** Takes over JUCE's hint writes (again, if JUCE reloaded its X11 functions) and rewrites
        the hints of `window` at once. Needs the window to be on the desktop. */
    static void keepConstrained (juce::Component& window);

    /** The hints the window manager holds for `window` now: its minimum size and aspect ratio
        (0 where none is set). For tests and diagnostics. */
    struct Reading
    {
        int minimumWidth = 0, minimumHeight = 0;
        int aspectNumerator = 0, aspectDenominator = 0;
        bool hasAspect = false;
    };

    static Reading read (juce::Component& window);
};
