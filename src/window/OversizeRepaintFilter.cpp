#include "window/OversizeRepaintFilter.h"

OversizeRepaintFilter::OversizeRepaintFilter (juce::Component& w) : window (w)
{
}

juce::Rectangle<int> OversizeRepaintFilter::nativeRepaintArea (juce::Rectangle<int> area, juce::Rectangle<int> windowBounds,
                                                               juce::Rectangle<int> nativeBounds, juce::Rectangle<int> monitors)
{
    if (windowBounds.isEmpty())
        return {};

    // As JUCE maps a window's repaint onto its native window: stretched by their sizes' ratio.
    const auto stretch = juce::Point<float> ((float) nativeBounds.getWidth() / (float) windowBounds.getWidth(),
                                             (float) nativeBounds.getHeight() / (float) windowBounds.getHeight());
    const auto native = (area.toFloat() * stretch).getSmallestIntegerContainer();
    const auto shown = monitors.translated (-nativeBounds.getX(), -nativeBounds.getY());

    return native.getIntersection (shown).getIntersection (nativeBounds.withZeroOrigin());
}

void OversizeRepaintFilter::paint (juce::Graphics& g)
{
    // Only reached if the window were ever painted as a child: the ordinary way.
    window.paintEntireComponent (g, false);
}

bool OversizeRepaintFilter::invalidateAll()
{
    return invalidate (window.getLocalBounds());
}

bool OversizeRepaintFilter::invalidate (const juce::Rectangle<int>& area)
{
    auto* peer = window.getPeer();
    const auto monitors = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);

    if (peer == nullptr || monitors.isEmpty())
        return true;

    const auto nativeBounds = peer->getBounds();

    // The common case, a window that fits and agrees with its native window: JUCE goes on.
    if (nativeBounds.getWidth() == window.getWidth() && nativeBounds.getHeight() == window.getHeight()
        && monitors.contains (nativeBounds))
        return true;

    const auto cut = nativeRepaintArea (area, window.getBounds(), nativeBounds, monitors);

    if (! cut.isEmpty())
        peer->repaint (cut);

    return false;
}
