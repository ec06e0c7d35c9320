#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** What the X desktop says about itself beyond what JUCE reads: the resource database that
    holds "Xft.dpi", and the area the window manager leaves to windows once panels and docks
    have taken theirs. Both are read from the root window of JUCE's own display connection. */
class X11Desktop final
{
public:
    /** The resource database on the root window (what xrdb loaded), or empty. */
    static juce::String getResourceDatabase();

    /** The window manager's work area in physical pixels, or nothing without a window manager
        that publishes one. */
    static std::optional<juce::Rectangle<int>> getWorkArea();

    /** The work area in JUCE's logical coordinates, within the display it lies on; the main
        display's whole area when the window manager publishes none. */
    static juce::Rectangle<int> getUsableArea();
};
