/*
 * Reads two desktop scale settings and weighs them against the scale JUCE already applies. The two
 * parsers return nullopt for malformed or implausible values. requestedScale takes the largest
 * factor, never below 1, and extraScaleFor divides that by the display's scale.
 */
#include "window/DesktopScale.h"

#include <cmath>

namespace
{
    // Denser than any screen made; a value above it is a typing error, not a request.
    constexpr double largestDpi = 960.0;
}

std::optional<double> DesktopScale::findXftDpi (const juce::String& resourceDatabase)
{
    // Repeated entries: the last one counts, as in the database xrdb builds.
    juce::String value;

    for (const auto& line : juce::StringArray::fromLines (resourceDatabase))
        if (line.containsChar (':') && line.upToFirstOccurrenceOf (":", false, false).trim() == "Xft.dpi")
            value = line.fromFirstOccurrenceOf (":", false, false).trim();

    // Only digits and dots are taken, so a sign, an exponent or text such as "144dpi" is refused
    // rather than read in part.
    if (value.isEmpty() || ! value.containsOnly ("0123456789."))
        return std::nullopt;

    const auto dpi = value.getDoubleValue();

    if (! std::isfinite (dpi) || dpi <= 0.0 || dpi > largestDpi)
        return std::nullopt;

    return dpi;
}

std::optional<double> DesktopScale::findGdkScale (const juce::String& value)
{
    const auto trimmed = value.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 2)
        return std::nullopt;

    const auto factor = trimmed.getIntValue();

    // Factors above 10 (960 / 96) are refused.
    if (factor < 1 || factor > largestDpi / baseDpi)
        return std::nullopt;

    return (double) factor;
}

double DesktopScale::requestedScale (std::optional<double> xftDpi, std::optional<double> gdkScale)
{
    // Example: Xft.dpi 144 gives 1.5 and GDK_SCALE 2 gives 2, so the result is 2.
    return juce::jmax (1.0, xftDpi.value_or (baseDpi) / baseDpi, gdkScale.value_or (1.0));
}

double DesktopScale::extraScaleFor (double requested, double displayScale)
{
    if (displayScale <= 0.0)
        return 1.0;

    // Example: requested 2 on a display JUCE scales by 1.25 gives 1.6; on one scaled by 2.5 it
    // gives 1, not 0.8.
    return juce::jmax (1.0, requested / displayScale);
}
