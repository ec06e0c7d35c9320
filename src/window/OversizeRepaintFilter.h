#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the repaints of a top-level window to the part of it the monitors can show.

    JUCE paints the union of all repaints queued since the last paint into one image, and sends
    it to the X server without shared memory. A huge size another program asks for (10000 ×
    10000) queues a repaint of the whole huge window; so does the square that answers it at
    once, since JUCE scales that repaint by the window's old size while its own record of the
    size still lags behind. The paint then takes seconds of drawing and sending, during which
    the window answers nothing else. Installed as the window's cached image (JUCE paints a
    top-level window directly and asks that object only whether to pass a repaint on), this
    passes on the part of each repaint that lies on the screens, and drops the rest. */
class OversizeRepaintFilter final : public juce::CachedComponentImage
{
public:
    explicit OversizeRepaintFilter (juce::Component& window);

    /** The part of `area` (the window's own coordinates) that JUCE would repaint in the
        window's native coordinates, given the window's and its native window's sizes now, cut
        to `monitors` (the area that holds them all, in the native window's screen coordinates). */
    static juce::Rectangle<int> nativeRepaintArea (juce::Rectangle<int> area, juce::Rectangle<int> windowBounds,
                                                   juce::Rectangle<int> nativeBounds, juce::Rectangle<int> monitors);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversizeRepaintFilter)
};
