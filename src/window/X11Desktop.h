#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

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

    /** The monitors the X server lists, in physical pixels: Xinerama's screens, which follow
        the server's monitors (those declared with xrandr --setmonitor too); empty when it lists
        none. */
    static std::vector<juce::Rectangle<int>> getMonitors();

    /** The X screen's whole area in physical pixels, which holds every monitor (JUCE's own
        displays may list only some of them); empty without a display. Asks the server nothing. */
    static juce::Rectangle<int> getScreenArea();

    /** The usable part of the monitor that holds `point` (JUCE's logical coordinates), or of
        the main one when none does: the monitor within the work area, in logical pixels. */
    static juce::Rectangle<int> getUsableAreaAt (juce::Point<int> point);

    /** The usable part of the monitor that holds the most of `area` (logical coordinates),
        or of the one nearest to its centre. */
    static juce::Rectangle<int> getUsableAreaFor (juce::Rectangle<int> area);

    /** Of `monitors`, the one that holds the most of `area`, or the one nearest to its centre
        when none holds any of it; the first on a tie. Empty when there are none. */
    static juce::Rectangle<int> chooseMonitor (const std::vector<juce::Rectangle<int>>& monitors,
                                               juce::Rectangle<int> area);
};
