#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How large the desktop wants things drawn. JUCE scales windows by the GNOME setting it reads
    (or by the monitor's own pixel density); desktops such as KDE and Xfce say it instead through
    the X resource "Xft.dpi", which JUCE does not read. */
class DesktopScale final
{
public:
    /** The "Xft.dpi" value of an X resource database as xrdb stores it on the root window
        ("Xft.dpi:\t144" lines), or nothing when it holds none that makes sense. */
    static std::optional<double> findXftDpi (const juce::String& resourceDatabase);

    /** The global scale factor to add so that the window is drawn at `xftDpi` dots per inch,
        given the scale JUCE already applies for the display. 1 when nothing needs adding: the
        window never shrinks below what JUCE chose. */
    static double extraScaleFor (std::optional<double> xftDpi, double displayScale);

    /** The X server's own notion of a normal density, at which nothing is scaled. */
    static constexpr double baseDpi = 96.0;
};
