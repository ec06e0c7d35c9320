#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How large the desktop wants things drawn. JUCE scales windows by the GNOME setting it reads
    (or by the monitor's own pixel density); desktops such as KDE and Xfce say it instead through
    the X resource "Xft.dpi", and others through GDK_SCALE, which JUCE does not read. */
class DesktopScale final
{
public:
    /** The "Xft.dpi" value of an X resource database as xrdb stores it on the root window
        ("Xft.dpi:\t144" lines), or nothing when it holds none that makes sense. */
    static std::optional<double> findXftDpi (const juce::String& resourceDatabase);

    /** The factor of the environment variable GDK_SCALE, which many HiDPI X desktops set for
        every toolkit: a whole number from 1 up, or nothing when it holds none. */
    static std::optional<double> findGdkScale (const juce::String& value);

    /** The scale the desktop asks for: the larger of what Xft.dpi and GDK_SCALE say (a desktop
        that sets both means one scale, not their product); 1 when neither says anything. */
    static double requestedScale (std::optional<double> xftDpi, std::optional<double> gdkScale);

    /** The global scale factor to add so that the window is drawn at `requested` scale, given
        the scale JUCE already applies for the display. 1 when nothing needs adding: the
        window never shrinks below what JUCE chose. */
    static double extraScaleFor (double requested, double displayScale);

    /** The X server's own notion of a normal density, at which nothing is scaled. */
    static constexpr double baseDpi = 96.0;
};
