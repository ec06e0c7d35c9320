#include "window/OversizeRepaintFilter.h"

#include "window/X11Desktop.h"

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
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto monitors = displays.getTotalBounds (false).getUnion (displays.physicalToLogical (X11Desktop::getScreenArea()));

    if (peer == nullptr || monitors.isEmpty())
        return true;

    const auto nativeBounds = peer->getBounds();

    // A native window no larger than the screens bounds any repaint JUCE makes of it: JUCE goes
    // on as ever (a window partly off the screen paints little anyway).
    if (nativeBounds.getWidth() <= monitors.getWidth() && nativeBounds.getHeight() <= monitors.getHeight())
        return true;

    // Xinerama may join several X screens: all their monitors count (a question to the server,
    // asked only here).
    for (const auto& monitor : X11Desktop::getMonitors())
        monitors = monitors.getUnion (displays.physicalToLogical (monitor));

    const auto cut = nativeRepaintArea (area, window.getBounds(), nativeBounds, monitors);

    if (! cut.isEmpty())
        peer->repaint (cut);

    return false;
}
